#include "comm/message/KVXCommObfuscator.h"
#include "comm/message/KVXCommObfuscatorImpl.h"

#include <gtest/gtest.h>

#include "CommGoldenFixtures.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

using test::Golden;

TEST(KVXCommObfuscator, KeyExtensionMatchesGoldenBytes) {
  // Without an '@' the material is empty, so this key equals the one for an empty id.
  const TKVXBytes empty = BuildObfuscationKey("no-at-sign");
  EXPECT_EQ(empty.size(), 4120u);  // 103 passes, also for empty material
  EXPECT_EQ(empty, Golden("key_empty_uid"));
  const TKVXBytes uid10 = BuildObfuscationKey("0123456789@server.example");
  // The sizes imply 40 bytes per pass: 103 × 40 = 4120 for no material, and 10 + 4120 = 4130 for
  // this ten-character id.
  EXPECT_EQ(uid10.size(), 4130u);
  EXPECT_EQ(uid10, Golden("key_uid10"));

  // Only the text before the first '@' is material: "abc@def@x" gives "abc", and a leading '@'
  // gives nothing.
  EXPECT_EQ(ObfuscationKeyMaterial("abc@def@x"), (TKVXBytes{'a', 'b', 'c'}));
  EXPECT_TRUE(ObfuscationKeyMaterial("@srv").empty());

  TKVXBytes longMaterial(5000, 'q');  // already long enough: one pass still runs
  ExtendObfuscationKey(longMaterial);
  // 5000 + 40 = 5040, so the single pass also adds 40 bytes.
  EXPECT_EQ(longMaterial.size(), 5040u);
}

TEST(KVXCommObfuscator, ObfuscatedMessageMatchesGoldenBytes) {
  const TKVXBytes& plain = Golden("obf_plain");
  const TKVXBytes& obfuscated = Golden("obf_obfuscated");
  ASSERT_GT(plain.size(), 4130u);  // the key wraps inside the payload

  auto builder = MakeKVX<TKVXCommObfuscatorAndMsgBuilder>(MakeKVX<TKVXRemoteGatewayMsgBuilder>());
  builder->SetKey(BuildObfuscationKey("abcDEF1234@srv"));
  // The golden packet's first 23 bytes are its framing for this source and one destination; the
  // rest is the payload given to the builder.
  TKVXBytes payload(plain.begin() + 23, plain.end());
  TKVXCommMsg built;
  builder->BuildMsg(MakeKVX<TKVXCommReceivedMsg>(MakeCommAddress(9, 2), TKVXCommMsg(payload)),
                    {MakeCommAddress(0, 100)}, built, true, TKVXMsgPriority::mpNormal);
  EXPECT_EQ(built.AsBytes(), obfuscated);
  // The clear header still answers the peeks.
  EXPECT_EQ(TKVXCommMsgParser::ExtractSourceID(built.AsBytes()), MakeCommAddress(9, 2));

  // The parser works on the buffer it is given, so a copy of the golden bytes is passed and then
  // compared with the plain golden packet.
  TKVXBytes packet = obfuscated;
  const auto parser =
      MakeKVX<TKVXCommDeObfuscatorAndMsgParser>(packet, BuildObfuscationKey("abcDEF1234@srv"));
  EXPECT_EQ(packet, plain);  // restored in place
  EXPECT_EQ(parser->GetMsg()->GetMsg().AsBytes(), payload);
  EXPECT_EQ(parser->GetDestinations(), (TKVXCommAddressArray{MakeCommAddress(0, 100)}));
}

TEST(KVXCommObfuscator, RoundTripKeepsTheClearHeader) {
  const TKVXBytes key = BuildObfuscationKey("meeting@host");
  auto plainBuilder = MakeKVX<TKVXRemoteGatewayMsgBuilder>();
  auto builder = MakeKVX<TKVXCommObfuscatorAndMsgBuilder>(MakeKVX<TKVXRemoteGatewayMsgBuilder>());
  builder->SetKey(key);
  // The key from "meeting" is 7 + 4120 = 4127 bytes, so 4200 wraps it once and 9000 wraps it
  // twice, while 1 and 100 stay inside it.
  for (size_t len : {1, 100, 4200, 9000}) {
    const auto msg = MakeKVX<TKVXCommReceivedMsg>(MakeCommAddress(3, 77),
                                                  TKVXCommMsg(TKVXBytes(len, uint8_t(len))));
    const TKVXCommAddressArray dests = {MakeCommAddress(0, 100), MakeCommAddress(4, 5)};
    TKVXCommMsg plain, wire;
    plainBuilder->BuildMsg(msg, dests, plain, false, TKVXMsgPriority::mpHigh);
    builder->BuildMsg(msg, dests, wire, false, TKVXMsgPriority::mpHigh);
    ASSERT_EQ(wire.Length(), plain.Length());
    EXPECT_TRUE(
        std::equal(plain.Bytes().begin(), plain.Bytes().begin() + 13, wire.Bytes().begin()));
    EXPECT_NE(wire.AsBytes(), plain.AsBytes());

    TKVXBytes packet = wire.AsBytes();
    const auto parser = MakeKVX<TKVXCommDeObfuscatorAndMsgParser>(packet, key);
    EXPECT_EQ(packet, plain.AsBytes());
    EXPECT_EQ(parser->GetMsg()->GetMsg(), msg->GetMsg());
    EXPECT_EQ(parser->GetMsg()->GetSourceAddress(), MakeCommAddress(3, 77));
    EXPECT_EQ(parser->GetDestinations(), dests);
  }
}

// The block loop against byte i ^= key[(offset + i) % length], across key wraps and tails.
TEST(KVXCommObfuscator, BlockXorMatchesTheBytewiseDefinition) {
  // Key lengths 64 and 65 sit at a block boundary, and 1 and 3 force a wrap every few bytes.
  // Offset 4119 is the last index of a 4120-byte key and exceeds the shorter lengths, so Apply
  // must reduce any offset modulo the key length.
  for (size_t keyLength : {1, 3, 20, 64, 65, 130, 4120}) {
    TKVXBytes key(keyLength);
    for (size_t i = 0; i < keyLength; ++i) key[i] = uint8_t(i * 7 + 3);
    const TKVXXorKey prepared(key);
    for (size_t length : {1, 7, 63, 64, 65, 200, 9000}) {
      for (size_t offset : {0, 13, 63, 4119}) {
        TKVXBytes data(length), expected(length);
        for (size_t i = 0; i < length; ++i) {
          data[i] = uint8_t(i * 13 + 1);
          expected[i] = data[i] ^ key[(offset + i) % keyLength];
        }
        prepared.Apply(data, offset);
        ASSERT_EQ(data, expected) << keyLength << " " << length << " " << offset;
      }
    }
  }
}

TEST(KVXCommObfuscator, EdgeKeysAndShortPackets) {
  // An empty key passes messages unchanged.
  auto enc = MakeKVX<TKVXXorEncrypter>();
  TKVXBytes buf = {1, 2, 3};
  enc->Encrypt(buf);
  EXPECT_EQ(buf, (TKVXBytes{1, 2, 3}));
  // With key FF 0F the key wraps on the third byte: 01^FF=FE, 02^0F=0D, 03^FF=FC.
  enc->SetKey({0xFF, 0x0F});
  enc->Encrypt(buf);
  EXPECT_EQ(buf, (TKVXBytes{0xFE, 0x0D, 0xFC}));
  auto dec = MakeKVX<TKVXXorDecrypter>();
  dec->SetKey({0xFF, 0x0F});
  // XOR undoes itself, so the decrypter with the same key restores 1, 2, 3.
  dec->Decrypt(buf);
  EXPECT_EQ(buf, (TKVXBytes{1, 2, 3}));

  // 13 bytes or fewer have nothing to de-obfuscate; the parser rejects them without reading on.
  const TKVXBytes key = BuildObfuscationKey("k@h");
  const TKVXBytes& golden = Golden("msg_high_reliable_one_dest");
  // Every length up to the 13-byte header throws and leaves the buffer as it was.
  for (size_t len : {0, 1, 5, 13}) {
    TKVXBytes packet(golden.begin(), golden.begin() + len);
    const TKVXBytes before = packet;
    EXPECT_THROW(MakeKVX<TKVXCommDeObfuscatorAndMsgParser>(packet, key), EKVXException) << len;
    EXPECT_EQ(packet, before);
  }
  // A bad packet is still restored to plain form for the caller.
  TKVXBytes garbage(30, 0);
  garbage[0] = 'T';
  EXPECT_THROW(MakeKVX<TKVXCommDeObfuscatorAndMsgParser>(garbage, key), EKVXException);
  // Byte 20 of the all-zero packet comes back as key[20], so the key index here equals the packet
  // position, not the distance past the header.
  EXPECT_EQ(garbage[20], 0 ^ key[20]);

  // A missing inner builder is refused at construction with EAbort.
  EXPECT_THROW(MakeKVX<TKVXCommObfuscatorAndMsgBuilder>(nullptr), EAbort);
}

}  // namespace
}  // namespace kvx
