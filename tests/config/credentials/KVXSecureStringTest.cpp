/*
 * Checks TKVXSecureString: copies share one buffer, and a buffer is wiped only when its last
 * holder lets it go, whether by Finalize, Assign or leaving scope. Resizing copies a shared buffer
 * first, text moved in is overwritten with '$', and an empty value has no buffer. The substring,
 * prefix, trim and Base64 helpers are checked, along with NewNukeString and WipeBytes. The fixture
 * installs a wipe observer that records each wiped buffer in GWiped, and it removes the observer
 * after each test.
 */
#include "config/credentials/KVXSecureString.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/credentials/SCrypt.h"

namespace kvx {
namespace {

// Every buffer the secure strings wipe, as it looked right after the wipe.
std::vector<std::string> GWiped;

class KVXSecureStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GWiped.clear();
    TKVXSecureString::SetWipeObserverForTests([](const uint8_t* p, size_t n) {
      GWiped.emplace_back(reinterpret_cast<const char*>(p), n);
    });
  }
  void TearDown() override { TKVXSecureString::SetWipeObserverForTests(nullptr); }
};

TEST_F(KVXSecureStringTest, LastHolderWipesSharedBufferSurvivesTheFirst) {
  TKVXSecureString a = TKVXSecureString::FromString("secret");
  TKVXSecureString b = a;
  EXPECT_EQ(a.Data(), b.Data()) << "copies share one buffer";
  // Drops a's hold while b still has the buffer.
  a.Finalize();
  EXPECT_TRUE(GWiped.empty()) << "a buffer still held elsewhere is left alone";
  EXPECT_EQ(b.ToString(), "secret");
  b.Finalize();
  ASSERT_EQ(GWiped.size(), 1u);
  EXPECT_EQ(GWiped[0], std::string(6, '\0'));

  // Replacing a value wipes the old buffer, unless somebody else still has it.
  TKVXSecureString c = TKVXSecureString::FromString("one");
  TKVXSecureString keep = c;
  // "one" survives because keep holds it, and now only c holds "two".
  c.Assign(TKVXSecureString::FromString("two"));
  EXPECT_EQ(GWiped.size(), 1u);
  EXPECT_EQ(keep.ToString(), "one");
  // Assigning keep releases c's hold on "two", which was the last one.
  c.Assign(keep);
  EXPECT_EQ(GWiped.size(), 2u) << "the buffer of \"two\" had no other holder";
  { TKVXSecureString scoped = TKVXSecureString::FromString("gone"); }
  EXPECT_EQ(GWiped.size(), 3u) << "going out of scope is a release too";
}

TEST_F(KVXSecureStringTest, ResizingNeverWritesThroughASharedBuffer) {
  TKVXSecureString a = TKVXSecureString::FromString("secret");
  TKVXSecureString b = a;
  // Shortening a shared buffer gives a its own copy, so b keeps all six characters.
  a.SetLength(3);
  EXPECT_EQ(a.ToString(), "sec");
  EXPECT_EQ(b.ToString(), "secret");
  // Growing pads with zero bytes.
  a.SetLength(5);
  EXPECT_EQ(a.ToString(), std::string("sec\0\0", 5));
}

TEST_F(KVXSecureStringTest, InputIsCopiedOrTakenOver) {
  std::string password = "hunter";
  const TKVXSecureString copied = TKVXSecureString::FromString(password);
  EXPECT_EQ(password, "hunter") << "a copy leaves the caller's text";
  const TKVXSecureString taken = TKVXSecureString::FromString(std::move(password));
  // A moved-in text is overwritten character by character with '$' and keeps its six-character
  // length.
  EXPECT_EQ(password, "$$$$$$") << "a text handed over is overwritten";
  EXPECT_EQ(taken.ToString(), "hunter");
  EXPECT_TRUE(copied == taken);

  const char* constant = "abc";
  EXPECT_EQ(TKVXSecureString::FromString(constant).ToString(), "abc");
  EXPECT_STREQ(constant, "abc");

  TKVXBytes bytes = {1, 2, 3};
  const TKVXSecureString fromBytes = TKVXSecureString::FromBytes(std::move(bytes));
  EXPECT_EQ(fromBytes.ToBytes(), (TKVXBytes{1, 2, 3}));
  // The moved bytes leave the source vector empty.
  EXPECT_TRUE(bytes.empty());

  std::string longText(100, 'x');
  // Wipe works on text of any length, here 100.
  TKVXSecureString::Wipe(longText);
  EXPECT_EQ(longText, std::string(100, '$'));
}

TEST_F(KVXSecureStringTest, EmptyValue) {
  const TKVXSecureString empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Length(), 0u);
  // An empty value holds no buffer at all.
  EXPECT_EQ(empty.Data(), nullptr);
  EXPECT_EQ(empty.ToString(), "");
  EXPECT_TRUE(empty.Equal(""));
  EXPECT_TRUE(TKVXSecureString::FromString("").IsEmpty());
}

TEST_F(KVXSecureStringTest, TextOperations) {
  const auto s = [](const char* t) { return TKVXSecureString::FromString(t); };
  // A length of -1 means up to the end, and a length past the end is clamped; both give the three
  // characters after "wc:".
  EXPECT_EQ(s("wc:abc").Substring(3, -1).ToString(), "abc");
  EXPECT_EQ(s("wc:abc").Substring(3, 100).ToString(), "abc");
  // Start 1 and length 2 count characters, so the two-byte é plus l gives three bytes.
  EXPECT_EQ(s("h\xC3\xA9llo").Substring(1, 2).ToString(), "\xC3\xA9l") << "counts characters";
  // A start past the end gives an empty value.
  EXPECT_EQ(s("abc").Substring(5).ToString(), "");

  // The second argument turns on case-insensitive comparison.
  EXPECT_TRUE(s("WC:abc").StartsWith("wc:", true));
  EXPECT_FALSE(s("WC:abc").StartsWith("wc:"));
  EXPECT_FALSE(s("wc").StartsWith("wc:"));
  EXPECT_TRUE(s("pw").Equal("pw"));
  EXPECT_TRUE(s("pw").NotEqual("pW"));

  EXPECT_EQ(TKVXSecureString::AddLeft("wc:", s("xyz")).ToString(), "wc:xyz");
  EXPECT_EQ(TKVXSecureString::AddRight(s("xyz"), "!").ToString(), "xyz!");
  // Spaces, tabs, CR and LF go from both ends, and the inner space stays.
  EXPECT_EQ(s(" \t pass word \r\n").Trim().ToString(), "pass word");
}

TEST_F(KVXSecureStringTest, Base64) {
  EXPECT_EQ(TKVXSecureString::FromString("abc").ToBase64().ToString(), "YWJj");
  const std::string oneLine = TScrypt::Base64Encode(std::string(60, 'q').data(), 60);
  // 60 bytes encode to 80 Base64 characters, and breaks at 40 and 60 split them into three pieces.
  const std::string broken =
      oneLine.substr(0, 40) + "\r\n" + oneLine.substr(40, 20) + "\n" + oneLine.substr(60);
  EXPECT_EQ(TKVXSecureString::FromString(broken).FromBase64().ToString(), std::string(60, 'q'));
  EXPECT_EQ(TKVXSecureString::FromString(oneLine).FromBase64().ToString(), std::string(60, 'q'));
  // Five characters are not a valid Base64 length.
  EXPECT_THROW(TKVXSecureString::FromString("Zm9vY").FromBase64(), EScryptException);
}

TEST_F(KVXSecureStringTest, NukeStringAndWipeBytes) {
  // Empty text gives no object.
  EXPECT_FALSE(NewNukeString(std::string()));
  std::string secret = "token";
  auto nuke = NewNukeString(std::move(secret));
  ASSERT_TRUE(nuke);
  EXPECT_EQ(nuke->Text(), "token");
  EXPECT_EQ(secret, "$$$$$");

  TKVXBytes key = {9, 8, 7};
  // Bytes are wiped to zero, while strings are filled with '$'.
  WipeBytes(key);
  EXPECT_EQ(key, (TKVXBytes{0, 0, 0}));
}

}  // namespace
}  // namespace kvx
