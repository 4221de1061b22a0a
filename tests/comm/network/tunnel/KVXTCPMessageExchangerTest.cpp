/*
 * Drives the TCP message sender and receiver over an in-memory chunk stream and checks the
 * framing. Each chunk has a two-byte big-endian header whose low 15 bits give the payload length.
 * As the cases show, the top bit marks that more chunks of the same message follow, and an
 * all-zero header is the end marker. The sender tests cover chunking, the connection byte limit
 * with its two disconnect events and pending message, and a failed write resumed from its offset.
 * The receiver tests cover joining chunks, an end marker in mid-message, a chunk split across read
 * timeouts and the maximum message size.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "KVXTestLogCapture.h"
#include "comm/http/KVXIdExceptions.h"
#include "comm/network/tunnel/KVXCommunicatorBase.h"

namespace kvx {
namespace {

// A stream in memory: writes are recorded (one entry per socket write), reads take from Input
// in slices of at most ReadSlice bytes; an empty input times out.
class TMemoryStream : public IKVXChunkStream {
 public:
  // Each entry is the header followed by the payload of one WriteChunk call, so tests can check
  // where chunk boundaries fall.
  std::vector<TKVXBytes> Writes;
  std::deque<uint8_t> Input;
  // Caps each ReadSome; setting it to 1 makes the receiver get a header or payload byte by byte.
  size_t ReadSlice = SIZE_MAX;
  // Compared with the count of successful writes, and a failing write is never recorded, so the
  // retry of that same chunk gets the same index and succeeds.
  int FailAtWrite = -1;  // that write fails once
  // Last value given to SetReadTimeout; -1 means it was never called.
  int Timeout = -1;

  void WriteChunk(std::span<const uint8_t> AHeader, std::span<const uint8_t> APayload) override {
    if (int(Writes.size()) == FailAtWrite) {
      FailAtWrite = -1;
      throw EIdSocketError(32, "Broken pipe");
    }
    TKVXBytes w(AHeader.begin(), AHeader.end());
    w.insert(w.end(), APayload.begin(), APayload.end());
    Writes.push_back(std::move(w));
  }
  size_t ReadSome(uint8_t* ABuffer, size_t ASize) override {
    // With nothing left to read it throws EIdReadTimeout, so tests can check that the receiver
    // resumes a partly read chunk on the next call.
    if (Input.empty()) throw EIdReadTimeout();
    // Takes the smallest of the caller's room, what is queued and the slice cap: ASize 4096 with 3
    // bytes queued and ReadSlice 1 returns 1.
    const size_t n = std::min({ASize, Input.size(), ReadSlice});
    for (size_t i = 0; i < n; ++i) {
      ABuffer[i] = Input.front();
      Input.pop_front();
    }
    return n;
  }
  void SetReadTimeout(int AMilliseconds) override { Timeout = AMilliseconds; }
  void Feed(std::initializer_list<uint8_t> ABytes) { Input.insert(Input.end(), ABytes); }
  void Feed(const std::string& AText) { Input.insert(Input.end(), AText.begin(), AText.end()); }
};

TKVXBytes Filled(size_t ASize) {
  TKVXBytes b(ASize);
  // Bytes run 0x01, 0x08, 0x0F, ... and wrap at 256, so a misordered or dropped chunk changes the
  // joined result.
  for (size_t i = 0; i < ASize; ++i) b[i] = uint8_t(i * 7 + 1);
  return b;
}

std::string Text(const TKVXBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

TEST(KVXTCPMessageExchangerTest, SenderCutsMessagesIntoChunksOfAtMost32767Bytes) {
  struct TCase {
    size_t Size;
    std::vector<std::pair<uint16_t, size_t>> Chunks;  // header, payload length
  };
  // 32768 needs two chunks: 0xFFFF is the top bit plus length 32767, then 0x0001 carries the one
  // remaining byte; 65535 = 2 * 32767 + 1 gives three.
  const TCase cases[] = {
      {1, {{0x0001, 1}}},
      {32767, {{0x7FFF, 32767}}},
      {32768, {{0xFFFF, 32767}, {0x0001, 1}}},
      {65535, {{0xFFFF, 32767}, {0xFFFF, 32767}, {0x0001, 1}}},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream;
    TKVXTCPMessageSender sender(&stream);
    const TKVXBytes msg = Filled(c.Size);
    // The return value counts payload bytes only, without the headers.
    EXPECT_EQ(sender.SendMessage(msg), int32_t(c.Size));
    ASSERT_EQ(stream.Writes.size(), c.Chunks.size()) << c.Size;
    TKVXBytes joined;
    for (size_t i = 0; i < c.Chunks.size(); ++i) {
      const TKVXBytes& w = stream.Writes[i];
      EXPECT_EQ(uint16_t(w[0] << 8 | w[1]), c.Chunks[i].first) << c.Size << " chunk " << i;
      EXPECT_EQ(w.size() - 2, c.Chunks[i].second);
      joined.insert(joined.end(), w.begin() + 2, w.end());
    }
    EXPECT_EQ(joined, msg);
    EXPECT_FALSE(sender.HasPendingMessage());
  }
  TMemoryStream stream;
  TKVXTCPMessageSender sender(&stream);
  // An empty message writes nothing at all, not even an empty chunk.
  EXPECT_EQ(sender.SendMessage({}), 0);
  EXPECT_TRUE(stream.Writes.empty());
}

TEST(KVXTCPMessageExchangerTest, LimitBelowTheLargestChunkAndEndMarkerIsRefused) {
  TMemoryStream stream;
  TKVXTCPMessageSender sender(&stream);
  // 32771 is a full chunk (2 + 32767) plus the two-byte end marker and is still refused, while
  // 32772 below is accepted.
  for (int64_t refused : {int64_t(0), int64_t(-2), int64_t(32771)}) {
    try {
      sender.SetLimit(refused);
      ADD_FAILURE() << refused;
    } catch (const EKVXProxyLimitTooLow& e) {
      EXPECT_STREQ(e.what(), "proxy limit incompatible with protocol");
    }
  }
  sender.SetLimit(32772);
  EXPECT_EQ(sender.GetLimit(), 32772);
  // -1 is accepted while -2 is refused, so -1 is the one negative setting.
  sender.SetLimit(-1);
  EXPECT_EQ(sender.GetLimit(), -1);
}

TEST(KVXTCPMessageExchangerTest, FullConnectionWritesEndMarkerBetweenEventsAndKeepsMessagePending) {
  test::TLogCapture log;
  TMemoryStream first, second;
  TKVXTCPMessageSender sender(&first);
  sender.SetLimit(40000);
  std::vector<std::string> events;
  sender.FOnBeforeLimitReachedDisconnect = [&](IKVXChunkStream* c) {
    events.push_back("before " + std::to_string(first.Writes.size()));
    EXPECT_EQ(c, &first);
  };
  sender.FOnAfterLimitReachedDisconnect = [&](IKVXChunkStream* c) {
    events.push_back("after " + std::to_string(first.Writes.size()));
    sender.SetConnection(&second);
  };
  // With BytesSent 30002, the second message needs 30000 + 2 header + 2 end marker = 30004 more,
  // and 60006 exceeds the limit of 40000.
  const TKVXBytes one = Filled(30000), two = Filled(30000);
  EXPECT_EQ(sender.SendMessage(one), 30000);
  EXPECT_EQ(sender.GetBytesSent(), 30002);
  // The handlers show the order: Before fires with one write done, the end marker is written, then
  // After fires with two writes and switches the sender to the second stream.
  EXPECT_EQ(sender.SendMessage(two), 0);  // nothing of it went out yet
  EXPECT_TRUE(sender.HasPendingMessage());
  ASSERT_EQ(first.Writes.size(), 2u);
  EXPECT_EQ(first.Writes[1], (TKVXBytes{0, 0}));
  EXPECT_EQ(events, (std::vector<std::string>{"before 1", "after 2"}));
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged |= line ==
              "I TKVXTCPMessageSender.FlushMessage hit limit=40000 BytesSent=30002 "
              "NecessaryBytes=30004";
  EXPECT_TRUE(logged);

  // The pending message goes out on the new connection as a single chunk, since 30000 is below
  // 32767.
  sender.SendPendingMessage();
  EXPECT_FALSE(sender.HasPendingMessage());
  ASSERT_EQ(second.Writes.size(), 1u);
  EXPECT_EQ(TKVXBytes(second.Writes[0].begin() + 2, second.Writes[0].end()), two);
}

TEST(KVXTCPMessageExchangerTest, FailedWriteRaisesAndKeepsTheMessageAtItsOffset) {
  TMemoryStream stream;
  TKVXTCPMessageSender sender(&stream);
  stream.FailAtWrite = 1;  // the second chunk
  // 40000 bytes split into 32767 and 7233; the first chunk is written and the second throws.
  EXPECT_THROW(sender.SendMessage(Filled(40000)), EIdSocketError);
  EXPECT_TRUE(sender.HasPendingMessage());
  // 32767 + 2 for the first chunk with its header; the failed chunk adds nothing.
  EXPECT_EQ(sender.GetBytesSent(), 32769);
  sender.SendPendingMessage();
  ASSERT_EQ(stream.Writes.size(), 2u);
  // Header plus the remaining 7233 bytes, so the retry did not resend the first chunk.
  EXPECT_EQ(stream.Writes[1].size(), 2u + 40000 - 32767);
  EXPECT_EQ(stream.Writes[1][0], 0x1C);  // 7233 = 0x1C41, last chunk
  EXPECT_FALSE(sender.HasPendingMessage());
}

TEST(KVXTCPMessageExchangerTest, ReceiverJoinsChunksAndHandlesEndMarker) {
  test::TLogCapture log;
  TMemoryStream stream;
  TKVXTCPMessageReceiver receiver(&stream);
  receiver.SetLimit(100000);
  int limitEvents = 0;
  receiver.FOnLimitReached = [&](IKVXChunkStream*) { ++limitEvents; };
  // 0x8003 is the top bit with length 3, so "abc" opens a message that goes on in the next chunk.
  stream.Feed({0x80, 0x03});
  stream.Feed("abc");
  stream.Feed({0x00, 0x02});
  stream.Feed("de");
  stream.Feed({0x00, 0x01});
  stream.Feed("f");
  // The first call reads only the continued chunk and returns empty; the second joins "abc" with
  // the final chunk "de".
  EXPECT_TRUE(receiver.ReceiveMessage().empty());
  EXPECT_EQ(Text(receiver.ReceiveMessage()), "abcde");
  EXPECT_EQ(Text(receiver.ReceiveMessage()), "f");
  // Each chunk's payload plus its two-byte header: 3+2, 2+2 and 1+2.
  EXPECT_EQ(receiver.GetBytesReceived(), 5 + 4 + 3);
  EXPECT_FALSE(receiver.LimitReached());

  // An end marker in the middle of a message: the message goes on over the next connection.
  stream.Feed({0x80, 0x02});
  stream.Feed("gh");
  // The end marker arrives after "gh", whose chunk is marked as continued.
  stream.Feed({0x00, 0x00});
  stream.Feed({0x00, 0x01});
  stream.Feed("i");
  EXPECT_TRUE(receiver.ReceiveMessage().empty());
  EXPECT_TRUE(receiver.ReceiveMessage().empty());
  EXPECT_TRUE(receiver.LimitReached());
  EXPECT_EQ(limitEvents, 1);
  // The counter restarts at the end marker, while "gh" is kept for the rest of its message.
  EXPECT_EQ(receiver.GetBytesReceived(), 0);
  EXPECT_EQ(Text(receiver.ReceiveMessage()), "ghi");
  // Reading the next chunk clears LimitReached.
  EXPECT_FALSE(receiver.LimitReached());
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged |= line == "I ReceiveMessage hit limit=100000 BytesReceived=18";
  EXPECT_TRUE(logged);
}

TEST(KVXTCPMessageExchangerTest, ReceiverResumesAChunkCutByATimeOut) {
  TMemoryStream stream;
  TKVXTCPMessageReceiver receiver(&stream);
  receiver.SetUseReadTimeout(true);
  // Enabling read timeouts sets 10000 ms on the stream; disabling them below sets 0.
  EXPECT_EQ(stream.Timeout, 10000);
  stream.ReadSlice = 1;
  stream.Feed({0x00});
  // The timeout after half a header reaches the caller, and the next call must keep the byte
  // already read.
  EXPECT_THROW(receiver.ReceiveMessage(), EIdReadTimeout);
  stream.Feed({0x04});
  stream.Feed("wx");
  // Header 0x0004 asks for four bytes; the read times out after "wx" and the next call goes on at
  // payload offset 2.
  EXPECT_THROW(receiver.ReceiveMessage(), EIdReadTimeout);
  stream.Feed("yz");
  EXPECT_EQ(Text(receiver.ReceiveMessage()), "wxyz");
  receiver.SetUseReadTimeout(false);
  EXPECT_EQ(stream.Timeout, 0);
}

TEST(KVXTCPMessageExchangerTest, MessageOver16MiBIsRefused) {
  TMemoryStream stream;
  TKVXTCPMessageReceiver receiver(&stream);
  const std::string chunk(32767, 'q');
  // Full continued chunks that stay within cMaxMessageSize, so no message completes.
  const size_t chunks = TKVXTCPMessageReceiver::cMaxMessageSize / 32767;
  for (size_t i = 0; i < chunks; ++i) {
    stream.Feed({0xFF, 0xFF});
    stream.Feed(chunk);
    ASSERT_TRUE(receiver.ReceiveMessage().empty());
  }
  // One more chunk takes the message past cMaxMessageSize, and the receiver throws instead of
  // growing the message.
  stream.Feed({0xFF, 0xFF});
  stream.Feed(chunk);
  EXPECT_THROW(receiver.ReceiveMessage(), EKVXTCPMsgTooLong);
}

}  // namespace
}  // namespace kvx
