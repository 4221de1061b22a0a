/*
 * Checks a string-keyed property bag that writes itself to a flat binary form and reads it back.
 * The wire layout is a 32-bit little-endian entry count, then, for each entry, a 32-bit length and
 * the name bytes, followed by a 32-bit length and the value bytes. Text goes out in code page 1252
 * and comes back as UTF-8, while byte values pass through unchanged. Every value travels as text,
 * so a round trip or a Clone turns any kind of value into a string. The tests also cover merging
 * into a non-empty bag, all-or-nothing failure on malformed input, blank-name assertions, the
 * chaining helper, and concurrent serialize/unserialize on one bag.
 */
#include "foundation/containers/KVXPropertiesImpl.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "KVXTestLogCapture.h"

namespace kvx {
namespace {

// Creates an empty bag through MakeKVX, so each case starts with nothing set.
TKVXPtr<TKVXProperties> NewBag() { return MakeKVX<TKVXProperties>(); }

// Narrows each int to one char, so values up to 0xFF each give exactly one byte. This lets tests
// spell little-endian length fields and non-ASCII bytes directly.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += char(v);
  return s;
}

TEST(KVXProperties, GoldenBytes) {
  auto bag = NewBag();
  // An empty bag serializes to nothing but its 4-byte count of zero.
  EXPECT_EQ(bag->Serialize(), Bytes({0, 0, 0, 0}));
  bag->SetParam("n", 5);
  // Count 1, NameLength 1, "n", ValueLength 1, "5": 14 bytes.
  EXPECT_EQ(bag->Serialize(), Bytes({1, 0, 0, 0, 1, 0, 0, 0, 'n', 1, 0, 0, 0, '5'}));

  auto text = NewBag();
  std::string value(300, 'v');
  text->SetParam("Format", value + "\xC3\xA9");  // "é": one byte of code page 1252 on the wire
  std::string expected =
      Bytes({1, 0, 0, 0, 6, 0, 0, 0}) + "Format" + Bytes({0x2D, 0x01, 0, 0}) + value + "\xE9";
  EXPECT_EQ(text->Serialize(), expected);
}

// Peers on other platforms read names and texts in code page 1252; inside, texts are UTF-8.
TEST(KVXProperties, TextOnTheWireIsCodePage1252) {
  auto bag = NewBag();
  bag->SetParam("pr\xC3\xA9nom", "\xE2\x82\xAC 5 \xE6\x97\xA5\xF0\x9F\x98\x80 \xC5\x93");
  bag->SetParam("raw", TKVXVariant(TKVXBytes{0xC3, 0xA9, 0x80}));  // bytes stay bytes
  // The checks use find rather than whole-string equality, so the order in which the bag writes
  // its entries does not matter. The name length 6 and value length 8 count bytes after conversion
  // to 1252.
  const std::string wire = bag->Serialize();
  // Unmappable characters (a CJK one, an emoji) become '?', one each.
  EXPECT_NE(wire.find(Bytes({6, 0, 0, 0}) + "pr\xE9nom" + Bytes({8, 0, 0, 0}) + "\x80 5 ?? \x9C"),
            std::string::npos);
  // The bytes value keeps its 3 raw bytes and length 3, with no text conversion applied.
  EXPECT_NE(wire.find(Bytes({3, 0, 0, 0}) + "raw" + Bytes({3, 0, 0, 0, 0xC3, 0xA9, 0x80})),
            std::string::npos);

  // From the wire: every byte is a character, the five that 1252 leaves open included.
  auto read = NewBag();
  // Reading maps each wire byte to one character and stores it as UTF-8, so the 2-byte name and
  // 4-byte value both grow in memory.
  read->Unserialize(Bytes({1, 0, 0, 0, 2, 0, 0, 0, 'n', 0xE9, 4, 0, 0, 0, 0x80, 0x9F, 0x81, 'x'}));
  EXPECT_EQ(read->GetParam("n\xC3\xA9"), TKVXVariant(std::string("\xE2\x82\xAC\xC5\xB8\xC2\x81x")));

  // A clone stays inside the program: nothing is lost.
  auto clone = Supports<IKVXProperties>(bag->Clone());
  // Unlike Serialize, the clone keeps the UTF-8 text exactly, including the characters that 1252
  // cannot hold.
  EXPECT_EQ(clone->GetParam("pr\xC3\xA9nom"),
            TKVXVariant(std::string("\xE2\x82\xAC 5 \xE6\x97\xA5\xF0\x9F\x98\x80 \xC5\x93")));
}

// Each kind of variant is stored and read back as itself on the same bag. It becomes a string
// variant with the listed text after a Serialize/Unserialize round trip and after Clone.
TEST(KVXProperties, TextOfEveryKind) {
  const std::pair<TKVXVariant, std::string> cases[] = {
      {TKVXVariant(), ""},
      {TKVXVariant(true), "True"},
      {TKVXVariant(false), "False"},
      {TKVXVariant(int64_t(-1234567890123)), "-1234567890123"},
      {TKVXVariant(1.5), "1.5"},
      {TKVXVariant(std::string("RezEvadAZU")), "RezEvadAZU"},
      {TKVXVariant(TKVXBytes{'a', 0, 'b'}), std::string("a\0b", 3)},
      {TKVXVariant(TKVXDateTime{std::chrono::sys_days{std::chrono::year{2024} / 2 / 29} +
                                std::chrono::hours{13} + std::chrono::minutes{5}}),
       "2024-02-29 13:05:00"},
  };
  for (const auto& [value, text] : cases) {
    auto bag = NewBag();
    bag->SetParam("k", value);
    EXPECT_EQ(bag->GetParam("k"), value);
    auto copy = NewBag();
    copy->Unserialize(bag->Serialize());
    EXPECT_EQ(copy->GetParam("k"), TKVXVariant(text));  // values travel as text
    auto clone = Supports<IKVXProperties>(bag->Clone());
    EXPECT_EQ(clone->GetParam("k"), TKVXVariant(text));
  }
}

// Null and interface variants have no text form, so both Serialize and Clone raise the cast error
// instead of writing the entry.
TEST(KVXProperties, NullAndInterfaceHaveNoText) {
  auto bag = NewBag();
  bag->SetParam("x", TKVXVariant(TKVXNull{}));
  try {
    bag->Serialize();
    FAIL();
  } catch (const EKVXVariantTypeCast& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (String)");
  }
  EXPECT_THROW(bag->Clone(), EKVXVariantTypeCast);
  bag->SetParam("x", TKVXVariant(TKVXPtr<IKVXInterface>(NewBag())));
  EXPECT_THROW(bag->Serialize(), EKVXVariantTypeCast);
  // Setting "x" again replaces the failing value. The 14 bytes match the one-entry layout from
  // GoldenBytes, with a one-character name and value.
  bag->SetParam("x", 1);  // the lock was released by the failures
  EXPECT_EQ(bag->Serialize().size(), 14u);
}

// Lookups compare names byte for byte, so both case and surrounding spaces count.
TEST(KVXProperties, NamesAreExactBytes) {
  auto bag = NewBag();
  bag->SetParam("Format", "RezEvadAZU");
  try {
    bag->GetParam("format");
    FAIL();
  } catch (const EKVXListError& e) {
    EXPECT_STREQ(e.what(), "Item not found");
  }
  bag->SetParam(" a ", 1);
  EXPECT_TRUE(bag->ContainsParam(" a "));
  EXPECT_FALSE(bag->ContainsParam("a"));
  // For a missing name, GetOptionalParam returns the supplied default instead of raising "Item not
  // found".
  EXPECT_EQ(bag->GetOptionalParam("absent", TKVXVariant()), TKVXVariant());
  EXPECT_EQ(bag->GetOptionalParam("absent", KVXVariant(3)), KVXVariant(3));
  EXPECT_EQ(bag->GetParams().size(), 2u);
  EXPECT_TRUE(NewBag()->GetParams().empty());

  test::TLogCapture capture;
  // Empty or whitespace-only names fail an assertion that logs and raises EAbort. The count
  // staying at 2 shows nothing was stored.
  EXPECT_THROW(bag->SetParam(" \t ", 1), EAbort);
  EXPECT_THROW(bag->SetParam("", 1), EAbort);
  EXPECT_NE(capture.Lines().at(0).find("[ASSERT] Assertion failure"), std::string::npos);
  EXPECT_EQ(bag->GetParams().size(), 2u);
}

// Unserialize adds to what is already there: existing names are overwritten, others are kept, and
// a value length of 0 gives an empty string.
TEST(KVXProperties, UnserializeMergesIntoExistingBag) {
  auto bag = NewBag();
  bag->SetParam("keep", 1);
  bag->SetParam("same", 2);
  bag->Unserialize(Bytes({2, 0, 0, 0, 4, 0, 0, 0}) + "same" + Bytes({1, 0, 0, 0}) + "x" +
                   Bytes({3, 0, 0, 0}) + "new" + Bytes({0, 0, 0, 0}));
  EXPECT_EQ(bag->GetParam("keep"), KVXVariant(1));
  EXPECT_EQ(bag->GetParam("same"), KVXVariant("x"));
  EXPECT_EQ(bag->GetParam("new"), KVXVariant(""));
}

// Every bad input must raise an EKVXException and leave only the entry set beforehand, so a
// partial read adds nothing.
TEST(KVXProperties, MalformedInputRaisesAndKeepsNothing) {
  const std::string good =
      Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, '1', 1, 0, 0, 0, 'b', 1, 0, 0, 0, '2'});
  std::vector<std::pair<const char*, std::string>> cases = {
      {"short count", Bytes({1, 0})},
      {"negative count", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"count larger than the data", Bytes({0x10, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0})},
      {"negative name length", Bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"oversized value length", Bytes({1, 0, 0, 0, 1, 0, 0, 0, 'a', 0xFF, 0xFF, 0xFF, 0x7F})},
      {"blank name", Bytes({1, 0, 0, 0, 1, 0, 0, 0, ' ', 0, 0, 0, 0})},
  };
  // The good input is 24 bytes (4 + 2 × 10), so cuts from 5 to 23 give 19 truncated cases, each
  // ending inside an entry.
  for (size_t cut = 5; cut < good.size(); ++cut)
    cases.emplace_back("truncated", good.substr(0, cut));
  for (const auto& [what, data] : cases) {
    SCOPED_TRACE(what);
    auto bag = NewBag();
    bag->SetParam("old", 1);
    EXPECT_THROW(bag->Unserialize(data), EKVXException);
    EXPECT_EQ(bag->GetParams(), std::vector<std::string>{"old"});
  }
  test::TLogCapture capture;
  // Empty input takes a different path: it trips an assertion and raises EAbort rather than the
  // read error.
  EXPECT_THROW(NewBag()->Unserialize(""), EAbort);
  EXPECT_NE(capture.Lines().at(0).find("[ASSERT] se "), std::string::npos);
}

TEST(KVXProperties, HelperFillsInOneExpression) {
  // Put returns the helper, so calls chain, and the result converts to a TKVXPtr<IKVXProperties>.
  TKVXPtr<IKVXProperties> bag = NewProperties().Put("AudioEnabled", true).Put("Format", "x");
  EXPECT_EQ(bag->GetParam("AudioEnabled"), KVXVariant(true));
  test::TLogCapture capture;
  // A null bag handed to Create trips an assertion.
  EXPECT_THROW(TKVXPropertiesHelper::Create(nullptr), EAbort);
}

// Serialize and Unserialize nest both locks while other threads use the bag.
TEST(KVXPropertiesTsan, ConcurrentUse) {
  // Eight threads each write their own name into the shared bag and copy it into a private bag 300
  // times. The final count of 8 shows that no write was lost.
  auto bag = NewBag();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      auto mine = NewBag();
      for (int i = 0; i < 300; ++i) {
        bag->SetParam("k" + std::to_string(t), i);
        mine->Unserialize(bag->Serialize());
        EXPECT_TRUE(mine->ContainsParam("k" + std::to_string(t)));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bag->GetParams().size(), 8u);
}

}  // namespace
}  // namespace kvx
