/*
 * Tests splitting a message into fragments of at most 512 content bytes by default, and putting
 * them back together per session. The splitter returns fragments whose Content views the original
 * message and whose Marker, when not 0, is one byte written before the content on the wire; Wire
 * turns them into packets. A single-fragment message goes out unchanged. Otherwise the tests show
 * lowercase x/y markers for messages starting with 'f' or 'z' and uppercase X/Y for 'T' or '7',
 * with y or Y on the last fragment. TKVXMsgCat keeps one buffer per session for each marker case
 * and returns the whole message at the end marker.
 */
#include "comm/message/KVXMsgCatImpl.h"
#include "comm/message/KVXMsgSplitter.h"

#include <gtest/gtest.h>

#include "KVXTestLogCapture.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// The packets the network would carry.
TKVXBytesArray Wire(const TKVXMsgFragments& AFragments) {
  TKVXBytesArray packets;
  for (const TKVXMsgFragment f : AFragments) packets.push_back(f.ToBytes());
  return packets;
}

TKVXBytes Message(uint8_t AFirst, size_t ALength) {
  TKVXBytes m(ALength);
  // The fill i*31+7 makes bytes differ by position, so misplaced fragments change the result. The
  // first byte is then set to choose the markers.
  for (size_t i = 0; i < ALength; ++i) m[i] = uint8_t(i * 31 + 7);
  if (ALength) m[0] = AFirst;
  return m;
}

TEST(KVXMsgSplitter, FragmentBoundaries) {
  const TKVXMsgSplitter splitter;
  struct TCase {
    uint8_t first;
    size_t length;
    std::vector<std::pair<uint8_t, size_t>> fragments;  // marker (0: unchanged), content length
  };
  const std::vector<TCase> cases = {
      {'f', 0, {}},
      {'f', 1, {{0, 1}}},
      {'f', 512, {{0, 512}}},
      {'f', 513, {{'x', 512}, {'y', 1}}},
      {'T', 1100, {{'X', 512}, {'X', 512}, {'Y', 76}}},
      {'7', 1024, {{'X', 512}, {'Y', 512}}},
      {'z', 1025, {{'x', 512}, {'x', 512}, {'y', 1}}},
  };
  for (const auto& c : cases) {
    const TKVXBytes msg = Message(c.first, c.length);
    const TKVXBytesArray parts = Wire(splitter.Split(msg));
    ASSERT_EQ(parts.size(), c.fragments.size()) << c.first << c.length;
    TKVXBytes joined;
    for (size_t i = 0; i < parts.size(); ++i) {
      const auto [marker, len] = c.fragments[i];
      const size_t skip = marker ? 1 : 0;
      // The packet is the content plus one byte when there is a marker.
      EXPECT_EQ(parts[i].size(), len + skip) << c.first << c.length << " #" << i;
      if (marker) {
        EXPECT_EQ(parts[i][0], marker);
      }
      joined.insert(joined.end(), parts[i].begin() + skip, parts[i].end());
    }
    EXPECT_EQ(joined, msg) << c.first << c.length;
  }
}

TEST(KVXMsgSplitter, SizeAndSingleFragmentChecks) {
  TKVXMsgSplitter splitter;
  // Then a message starting with a marker byte: at 10 bytes it would go out unchanged and be read
  // as a fragment, so it is refused.
  EXPECT_THROW(splitter.SetMaxMsgSize(0), EAbort);
  EXPECT_THROW(splitter.Split(Message('x', 10)), EAbort);
  EXPECT_THROW(splitter.Split(Message('X', 10)), EAbort);
  // At 513 bytes it is fragmented, and the added marker removes the confusion.
  EXPECT_EQ(splitter.Split(Message('x', 513)).size(), 2u);  // fragmented: the marker is added
  splitter.SetMaxMsgSize(3);
  // With a maximum of 3, 7 bytes become 3, 3 and 1.
  EXPECT_EQ(splitter.Split(Message('T', 7)).size(), 3u);
}

TEST(KVXMsgCat, ReassemblesInterleavedPrioritiesOfOneSession) {
  const TKVXMsgSplitter splitter;
  const auto cat = MakeKVX<TKVXMsgCat>(NewLockable());
  cat->AddSession(1);
  const TKVXBytes normal = Message('f', 1300), high = Message('T', 1100);
  const TKVXBytesArray n = Wire(splitter.Split(normal)), h = Wire(splitter.Split(high));
  // 1300 bytes give 512, 512 and 276. The high message gives 512, 512 and 76.
  ASSERT_EQ(n.size(), 3u);
  ASSERT_EQ(h.size(), 3u);

  // High and normal fragments of one session alternate, and each message comes out whole at its
  // own end marker.
  EXPECT_TRUE(cat->HandleMsg(n[0], 1).empty());
  EXPECT_TRUE(cat->HandleMsg(h[0], 1).empty());
  EXPECT_TRUE(cat->HandleMsg(n[1], 1).empty());
  EXPECT_TRUE(cat->HandleMsg(h[1], 1).empty());
  EXPECT_EQ(cat->HandleMsg(h[2], 1), high);
  EXPECT_EQ(cat->HandleMsg(n[2], 1), normal);

  // The buffers are empty again: the next message comes out alone.
  const TKVXBytes next = Message('r', 600);
  const TKVXBytesArray parts = Wire(splitter.Split(next));
  // 600 bytes give two fragments, so the first returns nothing and the second returns the message.
  EXPECT_TRUE(cat->HandleMsg(parts[0], 1).empty());
  EXPECT_EQ(cat->HandleMsg(parts[1], 1), next);
}

TEST(KVXMsgCat, SessionsAreKeptApartAndUnknownOnesDropped) {
  const TKVXMsgSplitter splitter;
  const auto cat = MakeKVX<TKVXMsgCat>(NewLockable());
  cat->AddSession(1);
  cat->AddSession(2);
  cat->AddSession(2);  // known already: its buffers are kept
  const TKVXBytes a = Message('f', 700), b = Message('f', 900);
  const TKVXBytesArray pa = Wire(splitter.Split(a)), pb = Wire(splitter.Split(b));
  EXPECT_TRUE(cat->HandleMsg(pa[0], 1).empty());
  EXPECT_TRUE(cat->HandleMsg(pb[0], 2).empty());
  EXPECT_EQ(cat->HandleMsg(pb[1], 2), b);
  EXPECT_EQ(cat->HandleMsg(pa[1], 1), a);

  // Session 3 was never added, so its fragments are dropped, including the end.
  EXPECT_TRUE(cat->HandleMsg(pa[0], 3).empty());
  EXPECT_TRUE(cat->HandleMsg(pa[1], 3).empty());  // its last fragment is lost too

  EXPECT_TRUE(cat->HandleMsg(pa[0], 1).empty());
  cat->RemoveSession(1);
  // Removing the session mid-message drops the buffered part and the fragment after it.
  EXPECT_TRUE(cat->HandleMsg(pa[1], 1).empty());
  cat->AddSession(1);  // starts over with empty buffers
  // After re-adding, a lone end fragment is a whole message with the marker stripped.
  EXPECT_EQ(cat->HandleMsg(TKVXBytes{'y', 'o', 'k'}, 1), (TKVXBytes{'o', 'k'}));

  EXPECT_THROW(cat->AddSession(0), EAbort);
  EXPECT_THROW(cat->RemoveSession(0), EAbort);
  // A null lockable aborts at construction.
  EXPECT_THROW(MakeKVX<TKVXMsgCat>(nullptr), EAbort);  // the lock is required
}

TEST(KVXMsgSplitter, FragmentsViewTheMessage) {
  const TKVXMsgSplitter splitter;
  const TKVXBytes msg = Message('T', 1100);
  const TKVXMsgFragments parts = splitter.Split(msg);
  for (size_t i = 0; i < parts.size(); ++i)
    EXPECT_EQ(parts[i].Content.data(), msg.data() + 512 * i) << i;
  const TKVXBytes small = Message('f', 20);
  EXPECT_EQ(splitter.Split(small)[0].Content.data(), small.data());
  EXPECT_EQ(splitter.Split(small)[0].Marker, 0);
}

TEST(KVXMsgCat, PacketsFromAReusedBufferReassembleAlike) {
  const TKVXMsgSplitter splitter;
  const auto cat = MakeKVX<TKVXMsgCat>(NewLockable());
  cat->AddSession(4);
  const TKVXBytes msg = Message('f', 5000);
  // One buffer is overwritten by every packet, so content kept only as a view would change. The
  // equal result shows each fragment's bytes are taken before the next packet arrives.
  TKVXBytes receive;  // one receive buffer for every packet
  TKVXBytes whole;
  // 5000 bytes make 10 fragments: nine of 512 and one of 392.
  for (const TKVXMsgFragment f : splitter.Split(msg)) {
    receive = f.ToBytes();
    whole = cat->HandlePacket(receive, 4);
  }
  EXPECT_EQ(whole, msg);
  const TKVXBytes plain = Message('T', 30);
  // A non-fragment packet comes back unchanged from HandlePacket as well.
  EXPECT_EQ(cat->HandlePacket(plain, 4), plain);
}

// A sender that never ends its message must not grow the buffer without bound.
TEST(KVXMsgCat, AnOversizedMessageIsDroppedWithOneWarning) {
  test::TLogCapture log;
  const auto cat = MakeKVX<TKVXMsgCat>(NewLockable());  // the default bound, 16 MiB
  cat->AddSession(1);
  TKVXBytes mebibyte(1 << 20, 'q');
  mebibyte[0] = 'x';
  // The high class holds its first 99 content bytes while the normal class overflows.
  EXPECT_TRUE(cat->HandleMsg(Message('X', 100), 1).empty());  // a high-priority one meanwhile
  // Each 1 MiB packet adds 2^20-1 content bytes. The seventeenth brings the total past 16 MiB, so
  // the normal buffer is dropped.
  for (int i = 0; i < 17; ++i) EXPECT_TRUE(cat->HandleMsg(mebibyte, 1).empty()) << i;
  EXPECT_TRUE(cat->HandleMsg(TKVXBytes{'y', 'e'}, 1).empty());     // its end is dropped too
  // The end fragment completes the high message at 99+1 = 100 bytes.
  EXPECT_EQ(cat->HandleMsg(TKVXBytes{'Y', 'h'}, 1).size(), 100u);  // the other class is intact
  // The 'y' after the drop starts an empty buffer, so "ok" comes out alone.
  EXPECT_EQ(cat->HandleMsg(TKVXBytes{'y', 'o', 'k'}, 1), (TKVXBytes{'o', 'k'}));

  int warnings = 0;
  for (const auto& line : log.Lines())
    if (line.rfind("W ", 0) == 0 && line.find("session 1") != std::string::npos) ++warnings;
  // The overflow is warned about once, not once per dropped packet.
  EXPECT_EQ(warnings, 1);

  // The bound is a setting of the reassembler.
  const auto small = MakeKVX<TKVXMsgCat>(NewLockable(), 10);
  small->AddSession(1);
  EXPECT_TRUE(small->HandleMsg(TKVXBytes{'x', 1, 2, 3, 4, 5, 6}, 1).empty());
  // With a bound of 10, 6 plus 5 content bytes make 11, so the message is dropped at its end.
  EXPECT_TRUE(small->HandleMsg(TKVXBytes{'y', 7, 8, 9, 10, 11}, 1).empty());
  // 10 content bytes equal the bound and are kept.
  EXPECT_EQ(small->HandleMsg(TKVXBytes{'y', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1).size(), 10u);
}

TEST(KVXMsgCat, AMessageOfTheLargestSizeLeavesNoLargeBufferToTheNext) {
  const auto cat = MakeKVX<TKVXMsgCat>(NewLockable());  // the default bound, 16 MiB
  cat->AddSession(1);
  TKVXBytes mebibyte(1 << 20, 'q');
  mebibyte[0] = 'x';
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(cat->HandleMsg(mebibyte, 1).empty()) << i;
  mebibyte[0] = 'y';
  // Fifteen 'x' packets and one 'y' packet of 2^20-1 content bytes each make 16*2^20-16, within
  // the bound, so the message is returned.
  EXPECT_EQ(cat->HandleMsg(mebibyte, 1).size(), size_t(16 << 20) - 16);  // taken whole
  cat->HandleMsg(TKVXBytes{'x', 1}, 1);
  const TKVXBytes next = cat->HandleMsg(TKVXBytes{'y', 2}, 1);
  EXPECT_EQ(next, (TKVXBytes{1, 2}));
  // The next message's buffer is not the large one: its capacity stays within CMaxReservedStart.
  EXPECT_LE(next.capacity(), TKVXMsgCat::CMaxReservedStart);
}

TEST(KVXMsgCat, NonFragmentsPassUnchanged) {
  const auto cat = MakeKVX<TKVXMsgCat>(NewLockable());
  // An empty packet returns empty.
  EXPECT_TRUE(cat->HandleMsg({}, 1).empty());
  const TKVXBytes msg = Message('T', 40);
  EXPECT_EQ(cat->HandleMsg(msg, 99), msg);  // even for an unknown session
}

}  // namespace
}  // namespace kvx
