// The decoders of what a peer sends, fed with bytes written out by hand.
#include "KVXQuicFraming.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kvx::quic {
namespace {

// Each int is narrowed to char, so values above 127, such as 0x80 or 0xff, still give that byte.
std::string Bytes(std::initializer_list<int> AValues) {
  std::string out;
  for (int v : AValues) out.push_back(char(v));
  return out;
}

const uint8_t* Data(const std::string& AText) {
  return reinterpret_cast<const uint8_t*>(AText.data());
}

// A message sink whose Accept flag decides whether a channel header is taken. Headers and message
// bytes are copied, so they can be compared after feeding.
struct TRecorder : IQuicMessageSink {
  bool Accept = true;
  std::vector<std::pair<int64_t, int>> Headers;
  std::vector<std::string> Messages;
  bool OnChannelHeader(int64_t AChannelId, uint8_t APriority) override {
    Headers.emplace_back(AChannelId, APriority);
    return Accept;
  }
  void OnMessage(const uint8_t* AData, size_t ALength) override {
    Messages.emplace_back(reinterpret_cast<const char*>(AData), ALength);
  }
};

// Channel 0x0102030405060708, priority 1, then "abc", "" and "z".
const std::string KStream = Bytes({1, 2, 3, 4, 5,   6,   7,   8, 1,  //
                                   0, 0, 0, 3, 'a', 'b', 'c',        //
                                   0, 0, 0, 0,                       //
                                   0, 0, 0, 1, 'z'});

// Piece sizes of 1, 2, 5, 9 (exactly the 8-byte id plus the priority byte) and the whole stream
// split the 25 bytes at different places inside the header, the lengths and the messages.
TEST(KVXQuicFramingTest, StreamDecodesTheSameWhereverTheBytesAreCut) {
  for (size_t piece : {size_t(1), size_t(2), size_t(5), size_t(9), KStream.size()}) {
    // true: the stream starts with a channel header.
    TQuicStreamDecoder decoder(true);
    TRecorder sink;
    for (size_t at = 0; at < KStream.size(); at += piece) {
      // The last piece may be shorter: with pieces of 2, the 25th byte is fed alone.
      size_t n = std::min(piece, KStream.size() - at);
      ASSERT_EQ(decoder.Feed(Data(KStream) + at, n, sink), EDecode::Ok);
    }
    EXPECT_EQ(decoder.Finish(), EDecode::Ok);
    ASSERT_EQ(sink.Headers.size(), 1u) << piece;
    EXPECT_EQ(sink.Headers[0], std::make_pair(int64_t(0x0102030405060708), 1));
    EXPECT_EQ(sink.Messages, (std::vector<std::string>{"abc", "", "z"})) << piece;
    // Once the stream is fully decoded, nothing remains buffered.
    EXPECT_EQ(decoder.Gathered(), 0u);
  }
}

TEST(KVXQuicFramingTest, StreamFaults) {
  struct TCase {
    const char* Name;
    bool ExpectHeader;
    std::string Input;
    bool Accept;
    EDecode Feed;
    EDecode Finish;
  };
  const TCase cases[] = {
      {"channel id past INT64_MAX", true, Bytes({0x80, 0, 0, 0, 0, 0, 0, 0, 0}), true,
       EDecode::BadHeader, EDecode::BadHeader},
      {"priority 2", true, Bytes({0, 0, 0, 0, 0, 0, 0, 1, 2}), true, EDecode::BadHeader,
       EDecode::BadHeader},
      {"channel refused", true, Bytes({0, 0, 0, 0, 0, 0, 0, 1, 0}), false, EDecode::Refused,
       EDecode::Refused},
      {"limit is fine", false, std::string("\0\0\0\x10", 4) + std::string(16, 'x'), true,
       EDecode::Ok, EDecode::Ok},
      {"one byte past the limit", false, Bytes({0, 0, 0, 17}), true, EDecode::TooLarge,
       EDecode::TooLarge},
      {"ends inside a length", false, Bytes({0, 0}), true, EDecode::Ok, EDecode::Truncated},
      {"ends inside a message", false, Bytes({0, 0, 0, 2, 'a'}), true, EDecode::Ok,
       EDecode::Truncated},
      {"ends inside the header", true, Bytes({0, 0, 0}), true, EDecode::Ok, EDecode::Truncated},
  };
  for (const auto& c : cases) {
    // The second argument is the message limit, 16 bytes, which the two limit cases sit exactly on
    // and one past.
    TQuicStreamDecoder decoder(c.ExpectHeader, 16);
    TRecorder sink;
    sink.Accept = c.Accept;
    EXPECT_EQ(decoder.Feed(Data(c.Input), c.Input.size(), sink), c.Feed) << c.Name;
    EXPECT_EQ(decoder.Finish(), c.Finish) << c.Name;
    // After a fault nothing more is taken from the stream.
    if (c.Feed != EDecode::Ok) {
      EXPECT_EQ(decoder.Feed(Data(KStream), KStream.size(), sink), c.Feed) << c.Name;
      EXPECT_TRUE(sink.Messages.empty()) << c.Name;
    }
  }
}

TEST(KVXQuicFramingTest, UnreliableHeader) {
  const std::string good = Bytes({0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0,  //
                                  0, 0, 0, 0, 0, 0, 1, 0x2c});
  // The 17-byte header is parsed to the values below; the writer at the end must reproduce the
  // same bytes.
  auto header = ParseUnreliableHeader(Data(good), good.size());
  ASSERT_TRUE(header);
  EXPECT_EQ(header->ChannelId, INT64_MAX);
  EXPECT_EQ(header->Priority, 0);
  EXPECT_EQ(header->Seq, 300u);
  // One byte short of the header size is rejected.
  EXPECT_FALSE(ParseUnreliableHeader(Data(good), good.size() - 1)) << "short";
  std::string badPriority = good;
  // Byte 8 follows the 8-byte channel id and is the priority; 5 is not an allowed value.
  badPriority[8] = 5;
  EXPECT_FALSE(ParseUnreliableHeader(Data(badPriority), badPriority.size()));
  std::string badChannel = good;
  // A top byte of 0xff sets the sign bit of the channel id, which puts it past INT64_MAX and gets
  // it rejected.
  badChannel[0] = char(0xff);
  EXPECT_FALSE(ParseUnreliableHeader(Data(badChannel), badChannel.size()));

  uint8_t written[KUnreliableHeaderSize];
  // Writing the parsed values back must give the same bytes, so parsing and writing agree.
  PutUnreliableHeader(written, {INT64_MAX, 0, 300});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(written), sizeof written), good);
}

TEST(KVXQuicFramingTest, UniStream) {
  const std::string header = Bytes({0, 0, 0, 0, 0, 0, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 7});
  {
    // The limit is 8, so the 8-byte payload "payload!" below sits exactly on it.
    TQuicUniStreamDecoder decoder(8);
    // The header is split after 5 bytes, so the decoder must gather it across calls.
    ASSERT_EQ(decoder.Feed(Data(header), 5), EDecode::Ok);
    ASSERT_EQ(decoder.Feed(Data(header) + 5, header.size() - 5), EDecode::Ok);
    ASSERT_EQ(decoder.Feed(Data(std::string("payload!")), 8), EDecode::Ok);
    TUnreliableHeader found;
    std::vector<uint8_t> message;
    // Finish returns the header and the gathered payload once the stream has ended.
    ASSERT_EQ(decoder.Finish(found, message), EDecode::Ok);
    EXPECT_EQ(found.ChannelId, 9);
    EXPECT_EQ(found.Priority, 1);
    EXPECT_EQ(found.Seq, 7u);
    EXPECT_EQ(std::string(message.begin(), message.end()), "payload!");
  }
  {
    TQuicUniStreamDecoder decoder(8);
    std::string tooLong = header + "123456789";
    // A 9-byte payload exceeds the limit of 8, and the decoder then holds no bytes.
    EXPECT_EQ(decoder.Feed(Data(tooLong), tooLong.size()), EDecode::TooLarge);
    EXPECT_EQ(decoder.Gathered(), 0u);
  }
  {
    TQuicUniStreamDecoder decoder;
    std::string bad = header;
    // An invalid priority value in byte 8 makes the header fail as soon as it is complete.
    bad[8] = 3;
    EXPECT_EQ(decoder.Feed(Data(bad), bad.size()), EDecode::BadHeader);
  }
  {
    TQuicUniStreamDecoder decoder;
    TUnreliableHeader found;
    std::vector<uint8_t> message;
    // Only 16 of the 17 header bytes arrive, so Finish reports a truncated stream.
    ASSERT_EQ(decoder.Feed(Data(header), 16), EDecode::Ok);
    EXPECT_EQ(decoder.Finish(found, message), EDecode::Truncated);
  }
}

}  // namespace
}  // namespace kvx::quic
