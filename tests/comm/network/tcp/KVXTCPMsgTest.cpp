/*
 * Tests the TCP frame format. A frame is a one-byte type, then a 32-bit little-endian size, then
 * that many payload bytes. Serialization checks the header bytes, and ParseHeader applies the size
 * limit to data and hello frames only. Deserialize pulls bytes through a read callback: header
 * first, then the payload, in chunks of CReadChunk at most.
 */
#include "comm/network/tcp/KVXTCPMsg.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(KVXTCPMsgTest, FramesHaveTheirFiveByteHeaderAndPayload) {
  EXPECT_EQ(TTCPMsg::NewData({0xAA, 0xBB, 0xCC}).Serialize(),
            (TKVXBytes{0x44, 0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC}));
  // A bye frame is 'B' followed by "BYE!" where a size would be, with no payload.
  EXPECT_EQ(TTCPMsg::NewBye().Serialize(), (TKVXBytes{0x42, 'B', 'Y', 'E', '!'}));
  EXPECT_EQ(TTCPMsg::NewHello("?a=1").Serialize(),
            (TKVXBytes{0x48, 0x04, 0x00, 0x00, 0x00, '?', 'a', '=', '1'}));
  const TKVXBytes big(0x10203, 7);
  const TKVXBytes frame = TTCPMsg::NewData(big).Serialize();
  // A payload of 0x10203 bytes gives the size bytes 03 02 01 00, low byte first.
  EXPECT_EQ(TKVXBytes(frame.begin(), frame.begin() + 5), (TKVXBytes{0x44, 0x03, 0x02, 0x01, 0x00}));
}

TEST(KVXTCPMsgTest, HeaderSizesOutsideTheLimitsAreRefused) {
  struct TCase {
    uint8_t Type;
    uint32_t Size;
    bool Accepted;
  };
  const TCase cases[] = {
      {'D', 0, true},           {'D', 16 * 1024 * 1024, true}, {'D', 16 * 1024 * 1024 + 1, false},
      {'D', 0xFFFFFFFF, false},  // -1
      {'H', 0x80000000, false},  // most negative
      {'B', 0xFFFFFFFF, true},   // a bye carries no size
      {'Z', 0xFFFFFFFF, true},   // nor does an unknown type
  };
  for (const TCase& c : cases) {
    uint8_t header[5] = {c.Type, uint8_t(c.Size), uint8_t(c.Size >> 8), uint8_t(c.Size >> 16),
                         uint8_t(c.Size >> 24)};
    if (c.Accepted) {
      EXPECT_NO_THROW(TTCPMsg::ParseHeader(header)) << c.Type << " " << c.Size;
    } else {
      try {
        TTCPMsg::ParseHeader(header);
        ADD_FAILURE() << c.Type << " " << c.Size;
      } catch (const ETCPMsgError& e) {
        // The error text carries the size as a signed value, for example "size -1".
        EXPECT_NE(std::string(e.what()).find("size " + std::to_string(int32_t(c.Size))),
                  std::string::npos)
            << e.what();
      }
    }
  }
}

TEST(KVXTCPMsgTest, DeserializeReadsHeaderThenExactlyThePayload) {
  // Three frames: data with "hi", a bye whose size bytes are "BYE!", and type 'Q' whose four bytes
  // 9 are not read as a size, so it has no payload.
  const TKVXBytes stream = {'D', 2, 0, 0, 0, 'h', 'i', 'B', 'B', 'Y', 'E', '!', 'Q', 9, 9, 9, 9};
  size_t at = 0;
  auto read = [&](uint8_t* ADest, size_t ACount) {
    // Fails if any read would pass the end of the stream.
    ASSERT_LE(at + ACount, stream.size());
    std::memcpy(ADest, stream.data() + at, ACount);
    at += ACount;
  };
  const TTCPMsg data = TTCPMsg::Deserialize(read);
  EXPECT_EQ(data.MsgType(), 'D');
  EXPECT_EQ(data.FData, (TKVXBytes{'h', 'i'}));
  EXPECT_EQ(TTCPMsg::Deserialize(read).MsgType(), 'B');
  const TTCPMsg other = TTCPMsg::Deserialize(read);
  EXPECT_EQ(other.MsgType(), 'Q');
  EXPECT_TRUE(other.FData.empty());
  // Every byte is consumed and none beyond, so each frame read exactly its own length.
  EXPECT_EQ(at, stream.size());
}

TEST(KVXTCPMsgTest, PayloadsLargerThanOneReadChunkArriveWhole) {
  TKVXBytes payload(TTCPMsg::CReadChunk * 2 + 3);
  // The payload varies byte by byte, so a chunk out of order or repeated would not compare equal.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7);
  const TKVXBytes stream = TTCPMsg::NewData(payload).Serialize();
  size_t at = 0;
  std::vector<size_t> reads;
  const TTCPMsg msg = TTCPMsg::Deserialize([&](uint8_t* ADest, size_t ACount) {
    ASSERT_LE(at + ACount, stream.size());
    std::memcpy(ADest, stream.data() + at, ACount);
    at += ACount;
    reads.push_back(ACount);
  });
  EXPECT_EQ(msg.FData, payload);
  // The header is read as 5 bytes, then the payload in two full chunks and a last read of 3.
  EXPECT_EQ(reads, (std::vector<size_t>{5, TTCPMsg::CReadChunk, TTCPMsg::CReadChunk, 3}));
}

}  // namespace
}  // namespace kvx
