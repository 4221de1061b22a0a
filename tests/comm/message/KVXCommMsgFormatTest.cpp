/*
 * Tests the relayed-message wire format. TKVXCommMsg holds either its own bytes or a view of
 * someone else's, and comes with a reader and a builder. TKVXRemoteGatewayMsgBuilder writes a
 * marker byte, a 4-byte sequence number, the source, a 2-byte destination count, 8-byte
 * destinations and the payload, all little-endian. TKVXCommMsgParser reads such packets back and
 * rejects malformed ones. Golden byte fixtures pin the builder's output, and the local Header
 * helper writes packets by hand for the rejection table.
 */
#include "comm/message/KVXCommMsgFormatImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommGoldenFixtures.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

using test::Golden;

// Wraps ABytes as a received message from ASource, the form BuildMsg takes.
TKVXPtr<IKVXCommReceivedMsg> Payload(TKVXCommAddress ASource, TKVXBytes ABytes) {
  return MakeKVX<TKVXCommReceivedMsg>(ASource, TKVXCommMsg(std::move(ABytes)));
}

// The parser works in its constructor, so building one is enough. The result is the exception
// text, or "accepted" when nothing was thrown.
std::string ParseError(const TKVXBytes& AMsg) {
  try {
    MakeKVX<TKVXCommMsgParser>(AMsg);
  } catch (const EKVXException& e) {
    return e.what();
  }
  return "accepted";
}

TEST(KVXCommMsg, RecordsCopyAndBuild) {
  const TKVXCommMsg msg(
      std::string_view("\x01\xAB"
                       "z",
                       3));
  // Each byte becomes two uppercase hex digits, and 'z' is 0x7A.
  EXPECT_EQ(msg.AsHexString(), "01AB7A");
  uint8_t out[3] = {};
  // An offset of 1 and a count of 2 copy the last two bytes, so out[0] holds 0xAB.
  msg.CopyTo(out, 1, 2);
  EXPECT_EQ(out[0], 0xAB);
  // Offset 2 plus 2 bytes runs past the 3 bytes, which is a data error (EKVXException). A null
  // target or a negative offset is a programming error (EAbort).
  EXPECT_THROW(msg.CopyTo(out, 2, 2), EKVXException);  // "not enough data"
  EXPECT_THROW(msg.CopyTo(nullptr, 0, 1), EAbort);
  EXPECT_THROW(msg.CopyTo(out, -1, 1), EAbort);

  TKVXCommMsgReader reader(msg);
  reader.Advance(1);
  EXPECT_EQ(reader.Remaining(), 2);
  // Advance stops at the end instead of failing, so Remaining is 0 and not negative.
  reader.Advance(10);  // stops at the end
  EXPECT_EQ(reader.Remaining(), 0);

  // With an initial length of 4 and exactly 4 bytes added, the message is complete, and adding
  // after ExtractMsg aborts.
  TKVXCommMsgBuilder exact(4);
  exact.AddToMsg("ab");
  exact.AddToMsg(TKVXCommMsg(std::string_view("cd")));
  EXPECT_EQ(exact.ExtractMsg().AsString(), "abcd");
  EXPECT_THROW(exact.AddToMsg("e"), EAbort);  // done

  // An initial length larger than what was written aborts on extract. A smaller one grows: 1
  // becomes 3.
  TKVXCommMsgBuilder tooLong(5);  // the initial length must be exact
  tooLong.AddToMsg("abc");
  EXPECT_THROW(tooLong.ExtractMsg(), EAbort);
  TKVXCommMsgBuilder grows(1);
  grows.AddToMsg("abc");
  EXPECT_EQ(grows.ExtractMsg().Length(), 3);
}

TEST(KVXCommMsgFormat, BuildMatchesGoldenBytesAndCountsPerPriority) {
  TKVXRemoteGatewayMsgBuilder builder;
  TKVXCommMsg m1, m2, m3;
  // m1 is high priority and reliable.
  builder.BuildMsg(Payload(MakeCommAddress(7, 3), {'A'}), {MakeCommAddress(0, 100)}, m1, true,
                   TKVXMsgPriority::mpHigh);
  // m2 is the builder's second high-priority message, so it carries sequence 2. The payload
  // includes 0x00 and 0xFF bytes.
  builder.BuildMsg(Payload(MakeCommAddress(1, 1), {0x00, 0xFF, 'h', 'e', 'l', 'l', 'o'}),
                   {MakeCommAddress(0, 118), MakeCommAddress(3, 2)}, m2, false,
                   TKVXMsgPriority::mpHigh);
  TKVXBytes payload;
  for (int i = 0; i < 200; ++i) payload.push_back(uint8_t(i));
  builder.BuildMsg(
      Payload(MakeCommAddress(42, 1001), payload),
      {MakeCommAddress(0, 100), MakeCommAddress(5, 7), MakeCommAddress(2147483647, 2147483647)}, m3,
      false, TKVXMsgPriority::mpNormal);

  EXPECT_EQ(m1.AsBytes(), Golden("msg_high_reliable_one_dest"));
  // 24 bytes: a 13-byte header (marker, sequence, source), a 2-byte count, one 8-byte destination
  // and 1 payload byte.
  EXPECT_EQ(m1.Length(), 24);
  EXPECT_EQ(m2.AsBytes(), Golden("msg_high_unreliable_seq2"));
  EXPECT_EQ(m3.AsBytes(), Golden("msg_normal_unreliable_three_dests"));
  EXPECT_EQ(TKVXCommMsgParser::ExtractSequenceNumber(m2.AsBytes()), 2u);
  // Each priority has its own sequence counter, so the first normal message, m3, carries 1
  // although it was built third.
  EXPECT_EQ(TKVXCommMsgParser::ExtractSequenceNumber(m3.AsBytes()), 1u);

  TKVXCommMsg reliableNormal;
  builder.BuildMsg(Payload(MakeCommAddress(1, 1), {'x'}), {MakeCommAddress(0, 1)}, reliableNormal,
                   true, TKVXMsgPriority::mpNormal);
  // A reliable normal message gets the marker 'f', as the marker table in HeaderPeeks also shows.
  EXPECT_EQ(reliableNormal.AsBytes()[0], 'f');
}

TEST(KVXCommMsgFormat, BuildAssertsOnProgrammingErrors) {
  TKVXRemoteGatewayMsgBuilder builder;
  TKVXCommMsg out;
  EXPECT_THROW(
      builder.BuildMsg(nullptr, {MakeCommAddress(0, 1)}, out, true, TKVXMsgPriority::mpHigh),
      EAbort);
  // An empty payload aborts, and so do an empty destination list and a null message.
  EXPECT_THROW(builder.BuildMsg(Payload(MakeCommAddress(1, 1), {}), {MakeCommAddress(0, 1)}, out,
                                true, TKVXMsgPriority::mpHigh),
               EAbort);
  EXPECT_THROW(
      builder.BuildMsg(Payload(MakeCommAddress(1, 1), {1}), {}, out, true, TKVXMsgPriority::mpHigh),
      EAbort);
  // 65536 destinations is one more than the 2-byte count can hold.
  EXPECT_THROW(builder.BuildMsg(Payload(MakeCommAddress(1, 1), {1}),
                                TKVXCommAddressArray(65536, MakeCommAddress(0, 1)), out, true,
                                TKVXMsgPriority::mpHigh),
               EAbort);
}

TEST(KVXCommMsgFormat, ParsesGoldenMessages) {
  const auto parser = MakeKVX<TKVXCommMsgParser>(Golden("msg_normal_unreliable_three_dests"));
  EXPECT_EQ(parser->GetMsg()->GetSourceAddress(), MakeCommAddress(42, 1001));
  EXPECT_EQ(parser->GetMsg()->GetMsg().Length(), 200);
  // The last payload byte is 199, because the payload was filled with 0 to 199.
  EXPECT_EQ(parser->GetMsg()->GetMsg().AsBytes()[199], 199);
  EXPECT_EQ(parser->GetDestinations(),
            (TKVXCommAddressArray{MakeCommAddress(0, 100), MakeCommAddress(5, 7),
                                  MakeCommAddress(2147483647, 2147483647)}));

  const auto one = MakeKVX<TKVXCommMsgParser>(Golden("msg_high_reliable_one_dest"));
  EXPECT_EQ(one->GetMsg()->GetMsg().AsString(), "A");
}

TEST(KVXCommMsg, CopiesOwnTheirBytesAndViewsMoveAlong) {
  const TKVXBytes bytes = {1, 2, 3, 4};
  TKVXCommMsg view = TKVXCommMsg::View(bytes);
  EXPECT_TRUE(view.IsView());
  // Copying a view allocates its own bytes, while the two still compare equal.
  const TKVXCommMsg copy = view;  // may outlive bytes
  EXPECT_FALSE(copy.IsView());
  EXPECT_NE(copy.Bytes().data(), bytes.data());
  EXPECT_EQ(copy, view);
  // Moving keeps the view and its pointer into bytes.
  const TKVXCommMsg moved = std::move(view);
  EXPECT_TRUE(moved.IsView());
  EXPECT_EQ(moved.Bytes().data(), bytes.data());
  // A view cannot be written through.
  EXPECT_THROW(TKVXCommMsg::View(bytes).MutableBytes(), EAbort);

  TKVXBytes owned = {5, 6};
  const uint8_t* where = owned.data();
  TKVXCommMsg msg(std::move(owned));
  // Moving an owning message moves its buffer without copying, and ExtractBytes hands out that
  // same buffer.
  TKVXCommMsg other = std::move(msg);
  EXPECT_EQ(other.Bytes().data(), where);
  EXPECT_EQ(std::move(other).ExtractBytes().data(), where);
}

TEST(KVXCommMsgFormat, ParsedPayloadViewsTheKeptPacket) {
  TKVXBytes packet = Golden("msg_normal_unreliable_three_dests");
  const uint8_t* where = packet.data();
  TKVXPtr<IKVXCommReceivedMsg> msg;
  TKVXCommAddressArray dests;
  // The packet is moved in, and the parsed payload views it instead of copying.
  ParseCommMsg(std::move(packet), msg, dests);
  ASSERT_TRUE(msg);
  EXPECT_EQ(dests.size(), 3u);
  EXPECT_TRUE(msg->GetMsg().IsView());
  // The payload starts after the 15 fixed bytes (header and count) and 3 destinations of 8 bytes,
  // at offset 39.
  EXPECT_EQ(msg->GetMsg().Bytes().data(), where + 15 + 3 * 8);
  EXPECT_EQ(msg->GetMsg().Length(), 200);
}

// Header "T", sequence 1, source 7.3 (when valid), then the rest as given.
TKVXBytes Header(int32_t ASite, int32_t AObj, std::vector<uint8_t> ARest) {
  TKVXBytes m = {'T', 1, 0, 0, 0};
  // The object id comes first, then the site, each as four little-endian bytes, so Header(7, 3,
  // ...) writes 3,0,0,0,7,0,0,0 after the sequence.
  for (int32_t v : {AObj, ASite})
    for (int i = 0; i < 4; ++i) m.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  m.insert(m.end(), ARest.begin(), ARest.end());
  return m;
}

TEST(KVXCommMsgFormat, ParserRejectionTable) {
  // A destination is object 100 then site 0, in the same layout as the source.
  const std::vector<uint8_t> dst0_100 = {100, 0, 0, 0, 0, 0, 0, 0};
  auto concat = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct TCase {
    const char* name;
    TKVXBytes msg;
    std::string expected;  // prefix of the error text
  };
  // The cases follow the parser's checks in order: marker and length, then source, then count and
  // destinations. A count is refused unless the body holds that many destinations and at least one
  // payload byte. That is why "no payload" fails as "Bad nb dest 1" and 65535 fails before any
  // destination is read.
  const std::vector<TCase> cases = {
      {"empty", {}, "Bad header: len=0"},
      {"no marker", {'t', 1, 2, 3}, "Bad header: len=4 74010203"},
      {"fragment marker", {'X', 'T', 1}, "Bad header: len=3 585401"},
      {"marker only", {'T'}, "not enough data"},
      {"no count", Header(7, 3, {}), "not enough data"},
      {"half count", Header(7, 3, {1}), "not enough data"},
      {"object 0 source", Header(5, 0, concat({{1, 0}, dst0_100, {'p'}})), "Invalid src 5.0: "},
      {"negative site source", Header(-1, 3, concat({{1, 0}, dst0_100, {'p'}})),
       "Invalid src -1.3: "},
      {"zero destinations", Header(7, 3, {0, 0, 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p'}),
       "Bad nb dest 0: "},
      {"no payload", Header(7, 3, concat({{1, 0}, dst0_100})), "Bad nb dest 1: "},
      {"too few destinations", Header(7, 3, concat({{3, 0}, dst0_100, dst0_100, {'p'}})),
       "Bad nb dest 3: "},
      {"huge count, short body", Header(7, 3, {0xFF, 0xFF, 'p'}), "Bad nb dest 65535: "},
      {"object 0 destination",
       Header(7, 3, concat({{2, 0}, dst0_100, {0, 0, 0, 0, 5, 0, 0, 0}, {'p'}})),
       "Invalid dst 5.0: "},
      {"negative destination site",
       Header(7, 3, concat({{1, 0}, {9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {'p'}})),
       "Invalid dst -1.9: "},
  };
  for (const auto& c : cases) {
    const std::string err = ParseError(c.msg);
    EXPECT_EQ(err.substr(0, c.expected.size()), c.expected) << c.name << ": " << err;
  }
  // The smallest valid message: one destination, one payload byte.
  EXPECT_EQ(ParseError(Header(7, 3, concat({{1, 0}, dst0_100, {'p'}}))), "accepted");
}

// Payloads carry secrets: an error tells the length and at most 16 bytes in hex, never text.
TEST(KVXCommMsgFormat, ErrorTextsGiveLengthAndAShortHexPrefixOnly) {
  const std::string secret = "password=hunter2";
  auto withSecret = [&](TKVXBytes AHead) {
    AHead.insert(AHead.end(), secret.begin(), secret.end());
    return AHead;
  };
  // One case for each error kind that quotes the packet, each with the secret text after the part
  // that fails.
  const std::vector<TKVXBytes> bad = {
      withSecret({'Z'}),                                         // bad header
      withSecret(Header(5, 0, {1, 0})),                          // invalid source
      withSecret(Header(7, 3, {0xFF, 0x00})),                    // too many destinations
      withSecret(Header(7, 3, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0})),  // invalid destination
  };
  for (const TKVXBytes& msg : bad) {
    const std::string err = ParseError(msg);
    EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
    EXPECT_EQ(err.find("password"), std::string::npos) << err;
    // Each error has "len=N " and the hex of the first 16 bytes followed by "...".
    EXPECT_NE(err.find("len=" + std::to_string(msg.size()) + " "), std::string::npos) << err;
    EXPECT_NE(err.find(TKVXCommMsg::AsHexString(std::span(msg).first(16)) + "..."),
              std::string::npos)
        << err;
  }
  // A 100000-byte packet still gives an error under 80 characters, so the quoted prefix does not
  // grow with the packet.
  EXPECT_LT(ParseError(TKVXBytes(100000, 'z')).size(), 80u);
}

TEST(KVXCommMsgFormat, HeaderPeeks) {
  struct TCase {
    uint8_t marker;
    TKVXMsgPriority priority;
    bool reliable;
  };
  for (const TCase c :
       {TCase{'T', TKVXMsgPriority::mpHigh, true}, TCase{'I', TKVXMsgPriority::mpHigh, false},
        TCase{'f', TKVXMsgPriority::mpNormal, true},
        TCase{'r', TKVXMsgPriority::mpNormal, false}}) {
    // Both outputs start opposite to the expected values, which proves IsCommMsg writes both of
    // them.
    TKVXMsgPriority priority =
        c.priority == TKVXMsgPriority::mpHigh ? TKVXMsgPriority::mpNormal : TKVXMsgPriority::mpHigh;
    bool reliable = !c.reliable;
    const TKVXBytes msg = {c.marker};
    ASSERT_TRUE(TKVXCommMsgParser::IsCommMsg(msg, priority, reliable)) << c.marker;
    EXPECT_EQ(priority, c.priority);
    EXPECT_EQ(reliable, c.reliable);
  }
  TKVXMsgPriority priority;
  bool reliable;
  EXPECT_FALSE(TKVXCommMsgParser::IsCommMsg(TKVXBytes{}, priority, reliable));
  // An empty packet or an unknown marker is not a relayed message.
  EXPECT_FALSE(TKVXCommMsgParser::IsCommMsg(TKVXBytes{'P'}, priority, reliable));

  const TKVXBytes& golden = Golden("msg_high_reliable_one_dest");
  EXPECT_EQ(TKVXCommMsgParser::ExtractSourceID(golden), MakeCommAddress(7, 3));
  EXPECT_EQ(TKVXCommMsgParser::ExtractSequenceNumber(golden), 1u);
  // For an unknown marker the peeks do not throw: the source comes back as -1.-1 and the sequence
  // as 0.
  EXPECT_EQ(TKVXCommMsgParser::ExtractSourceID(TKVXBytes{'P', 1, 2}), MakeCommAddress(-1, -1));
  EXPECT_EQ(TKVXCommMsgParser::ExtractSequenceNumber(TKVXBytes{'P', 1, 2, 3, 4, 5, 6}), 0u);
  // A marker without the bytes behind it is refused, never read past the end.
  const TKVXBytes head(golden.begin(), golden.begin() + 13);
  // The refusals are data errors (EKVXException), not EAbort. A 13-byte prefix gives the sequence
  // number but not the source.
  EXPECT_THROW(TKVXCommMsgParser::ExtractSourceID(head), EKVXException);
  EXPECT_EQ(TKVXCommMsgParser::ExtractSequenceNumber(head), 1u);
  EXPECT_THROW(
      TKVXCommMsgParser::ExtractSequenceNumber(TKVXBytes(golden.begin(), golden.begin() + 5)),
      EKVXException);
}

}  // namespace
}  // namespace kvx
