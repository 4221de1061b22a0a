// Channels and the end of a connection, against the echoing test server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "KVXQuicTestClient.h"
#include "KVXQuicTestServer.h"
#include "KVXTestPKI.h"

namespace kvx::test {
namespace {

// Builds a message whose every byte depends on its position and on ASeed, so an echo can be
// checked against a fresh copy. For example, seed 1 gives byte 0 = 7 and byte 1 = 138, while seed
// 2 starts with 14.
std::string Pattern(size_t ALength, unsigned ASeed) {
  std::string bytes(ALength, '\0');
  for (size_t i = 0; i < ALength; ++i) bytes[i] = char((i * 131 + ASeed * 7 + (i >> 9)) & 0xff);
  return bytes;
}

// True only when both the kind and the channel match, so events of other channels never satisfy a
// wait.
bool IsKind(const TQuicServerEvent& AEvent, TQuicServerEvent::EKind AKind, int64_t AChannel) {
  return AEvent.Kind == AKind && AEvent.Channel == AChannel;
}

class KVXQuicChannelPeerTest : public ::testing::Test {
 protected:
  // Every test starts on a connection that both ends consider established. A failed ASSERT here
  // returns from SetUp, and gtest then skips the test body.
  void SetUp() override {
    // Start returns the nc_connect status; on NC_OK the client's loop is already running on its
    // own thread.
    ASSERT_EQ(Client.Start(Server.Port()), NC_OK);
    ASSERT_TRUE(Client.WaitConnected());
    // The server's side stands a moment later (the client's Finished has to arrive).
    ASSERT_TRUE(Server.WaitFor([](const TQuicServerEvent& AEvent) {
      return AEvent.Kind == TQuicServerEvent::EKind::Connected;
    }));
  }
  // The one handle that every nc_ call in these tests goes through.
  int32_t H() const { return Client.Handle(); }
  // Returns the library's status code unchanged, so tests can expect NC_OK or a specific error.
  int32_t Send(int64_t AChannel, const std::string& ABytes) {
    return nc_channel_send(H(), AChannel, ABytes.data(), ABytes.size());
  }

  // Members are built in declaration order, so the server and its port exist before SetUp
  // connects. They are destroyed in reverse, so the client's handle and loop thread go first,
  // while the server is still up.
  TKVXQuicTestServer Server{TestPKI().Loopback.Chain, TestPKI().Loopback.Key};
  TQuicTestClient Client;
};

TEST_F(KVXQuicChannelPeerTest, MessagesOfEverySizeComeBackWhole) {
  const size_t sizes[] = {0, 1, 1200, 64 * 1024, 1024 * 1024};
  // Runs reliable (1) first and then unreliable (0) on the same connection, so each pass counts
  // only the messages after `before`.
  for (int reliable = 1; reliable >= 0; --reliable) {
    SCOPED_TRACE(reliable ? "reliable" : "unreliable");
    // The second argument selects reliable delivery and the third the priority, as the later tests
    // show (priority 1 is the high one).
    int64_t channel = nc_open_channel(H(), reliable, 0);
    ASSERT_GE(channel, 0);
    // Read under the lock because the loop thread appends to Messages while the test runs.
    size_t before;
    {
      std::lock_guard lock(Client.Lock());
      before = Client.Messages.size();
    }
    unsigned seed = 0;
    for (size_t size : sizes) {
      // No empty unreliable message is sent, so the unreliable pass sends 4 messages and the
      // reliable pass sends 5, as computed below.
      if (!reliable && size == 0) continue;
      // The seed is incremented before use, so the first message gets seed 1. The checking loop
      // repeats the same skip and increment, so each size is paired with the same seed again.
      ASSERT_EQ(Send(channel, Pattern(size, ++seed)), NC_OK) << size;
    }
    size_t sent = reliable ? std::size(sizes) : std::size(sizes) - 1;
    ASSERT_TRUE(Client.WaitMessages(before + sent));
    // Held to the end of this pass, so the vector cannot grow while it is searched.
    std::lock_guard lock(Client.Lock());
    seed = 0;
    // In the reliable pass, the index where the next echo must sit if echoes come back in send
    // order.
    size_t at = before;
    for (size_t size : sizes) {
      if (!reliable && size == 0) continue;
      // Unreliable messages may pass one another (a datagram overtakes a stream): find by size.
      auto found = std::find_if(
          Client.Messages.begin() + before, Client.Messages.end(),
          [&](const TQuicReceived& AMessage) { return AMessage.Bytes.size() == size; });
      ASSERT_NE(found, Client.Messages.end()) << size;
      EXPECT_EQ(found->Channel, channel);
      EXPECT_TRUE(found->Bytes == Pattern(size, ++seed)) << size;
      if (reliable) {
        // Reliable echoes must be contiguous and in order, and their Seq counts from 0 on this
        // channel (at - before).
        EXPECT_EQ(found - Client.Messages.begin(), ptrdiff_t(at)) << "in order";
        EXPECT_EQ(found->Seq, at - before);
      } else {
        // Unreliable echoes carry the sender's count instead: the size-1 message has seed 1 and so
        // Seq 0, and the 1 MiB one has seed 4 and Seq 3.
        EXPECT_EQ(found->Seq, seed - 1) << "the sender's number";
      }
      ++at;
    }
  }
  // The server read both kinds the way the wire mapping says: small ones as datagrams, a
  // message too large for one as a unidirectional stream.
  auto unreliable = [&](TQuicServerEvent::EKind AKind, size_t ASize) {
    // Waits on the server's own record of how each unreliable message reached it, matched by kind
    // and exact size.
    return Server.WaitFor([&](const TQuicServerEvent& AEvent) {
      return AEvent.Kind == AKind && AEvent.Bytes.size() == ASize;
    });
  };
  EXPECT_TRUE(unreliable(TQuicServerEvent::EKind::Datagram, 1));
  EXPECT_TRUE(unreliable(TQuicServerEvent::EKind::UniMessage, 64 * 1024));
  EXPECT_TRUE(unreliable(TQuicServerEvent::EKind::UniMessage, 1024 * 1024));
}

TEST_F(KVXQuicChannelPeerTest, LargestIdOpensSendsAndEnds) {
  // An explicit id is returned as the channel on success; here the reliable flag and priority are
  // both 1.
  ASSERT_EQ(nc_open_channel_with_id(H(), 1, 1, INT64_MAX), INT64_MAX);
  // A taken id is refused whatever the flags.
  EXPECT_EQ(nc_open_channel_with_id(H(), 0, 0, INT64_MAX), NC_E_CHANNEL_IN_USE);
  ASSERT_EQ(Send(INT64_MAX, "meetingid=42&nickname=Ann"), NC_OK);
  // Closing removes the channel locally at once, which the next send shows, and sends the end of
  // the channel to the server.
  ASSERT_EQ(nc_close_channel(H(), INT64_MAX), NC_OK);
  EXPECT_EQ(Send(INT64_MAX, "late"), NC_E_NO_CHANNEL);
  // Waits until the server has seen the end, so the events copied below include the open and the
  // message.
  ASSERT_TRUE(Server.WaitFor([](const TQuicServerEvent& AEvent) {
    return IsKind(AEvent, TQuicServerEvent::EKind::Fin, INT64_MAX);
  }));
  // `auto` deduces a value type, so this is a local copy that later server events do not change.
  auto events = Server.Events();
  auto opened = std::find_if(events.begin(), events.end(), [](const TQuicServerEvent& AEvent) {
    return IsKind(AEvent, TQuicServerEvent::EKind::Opened, INT64_MAX);
  });
  ASSERT_NE(opened, events.end());
  EXPECT_EQ(opened->Priority, 1);
  // Searching from `opened` onward requires the message to come after the open.
  auto message = std::find_if(opened, events.end(), [](const TQuicServerEvent& AEvent) {
    return IsKind(AEvent, TQuicServerEvent::EKind::Message, INT64_MAX);
  });
  ASSERT_NE(message, events.end());
  EXPECT_EQ(message->Bytes, "meetingid=42&nickname=Ann");
  // Closed, the id is free again.
  EXPECT_EQ(nc_open_channel_with_id(H(), 1, 0, INT64_MAX), INT64_MAX);
}

TEST_F(KVXQuicChannelPeerTest, IdsOfEitherSideNeverMeet) {
  // Ids the library picks for the client are even (checked below), while the server in these tests
  // opens odd ids.
  int64_t first = nc_open_channel(H(), 1, 0);
  int64_t second = nc_open_channel(H(), 0, 1);
  EXPECT_EQ(first % 2, 0);
  EXPECT_EQ(second % 2, 0);
  EXPECT_NE(first, second);
  // The client may still claim an odd id explicitly, and a second claim is refused.
  ASSERT_EQ(nc_open_channel_with_id(H(), 1, 0, 7), 7);
  EXPECT_EQ(nc_open_channel_with_id(H(), 1, 0, 7), NC_E_CHANNEL_IN_USE);
  // The server opens 7 (ours: refused) and 9 (free: delivered with its messages).
  Server.OpenChannel(7, 0, {"not for you"}, true);
  Server.OpenChannel(9, 1, {"hello", "world"}, false);
  // Two messages arrive in total: both are on channel 9, because channel 7 is already in use on
  // the client.
  ASSERT_TRUE(Client.WaitMessages(2));
  {
    std::lock_guard lock(Client.Lock());
    // Only channel 9 is reported as opened by the peer; the refused 7 never appears here.
    ASSERT_EQ(Client.PeerChannels.size(), 1u);
    EXPECT_EQ(Client.PeerChannels[0], std::make_pair(int64_t(9), 1));
    ASSERT_EQ(Client.Messages.size(), 2u);
    EXPECT_EQ(Client.Messages[0].Channel, 9);
    EXPECT_EQ(Client.Messages[0].Bytes, "hello");
    // The second message on the peer's channel carries Seq 1, so numbering starts at 0 per
    // channel.
    EXPECT_EQ(Client.Messages[1].Seq, 1u);
  }
  // A peer's channel is in use for us too, and we may answer on it.
  EXPECT_EQ(nc_open_channel_with_id(H(), 1, 0, 9), NC_E_CHANNEL_IN_USE);
  ASSERT_EQ(Send(9, "answer"), NC_OK);
  EXPECT_TRUE(Server.WaitFor([](const TQuicServerEvent& AEvent) {
    return IsKind(AEvent, TQuicServerEvent::EKind::Message, 9) && AEvent.Bytes == "answer";
  }));
}

TEST_F(KVXQuicChannelPeerTest, PeerEndingItsChannelClosesIt) {
  // The server opens channel 11, sends one message and, as the test name says, ends the channel.
  Server.OpenChannel(11, 0, {"bye"}, true);
  ASSERT_TRUE(Client.WaitMessages(1));
  // Our end follows the peer's: by the time it arrives the id is free on our side.
  ASSERT_TRUE(Server.WaitFor([](const TQuicServerEvent& AEvent) {
    return IsKind(AEvent, TQuicServerEvent::EKind::Fin, 11);
  }));
  // Once the client's own end has gone out, the id is neither sendable nor taken.
  EXPECT_EQ(Send(11, "x"), NC_E_NO_CHANNEL);
  EXPECT_EQ(nc_open_channel_with_id(H(), 0, 0, 11), 11);
}

TEST_F(KVXQuicChannelPeerTest, HighPriorityGoesFirst) {
  // Queued while the loop is held in a callback, so both wait for the same write. The hold
  // ends however the test ends, and outlives it (the loop may still be in the hook).
  auto release = std::make_shared<std::atomic<bool>>(false);
  // Its destructor raises the flag on every exit from the test, including a failed ASSERT, so the
  // spinning hook never blocks the loop forever.
  struct TRelease {
    std::shared_ptr<std::atomic<bool>> Flag;
    ~TRelease() { *Flag = true; }
  } guard{release};
  // The hook spins on the loop thread inside the message callback, so sends made meanwhile only
  // queue up.
  Client.SetOnMessage([release](const TQuicReceived&) {
    while (!release->load()) std::this_thread::yield();
  });
  int64_t normal = nc_open_channel(H(), 1, 0);
  int64_t high = nc_open_channel(H(), 1, 1);
  // This message triggers the hold; once WaitMessages returns, the loop is inside the hook.
  Server.OpenChannel(13, 0, {"hold"}, false);
  ASSERT_TRUE(Client.WaitMessages(1));
  // 64 messages of 4096 bytes (256 KiB) are queued on the normal channel before the single urgent
  // one.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Send(normal, Pattern(4096, i)), NC_OK);
  ASSERT_EQ(Send(high, "urgent"), NC_OK);
  // Cleared before the release, so later echoes run without a hook while the held call finishes
  // its spin.
  Client.SetOnMessage(nullptr);
  *release = true;
  ASSERT_TRUE(Server.WaitFor([&](const TQuicServerEvent& AEvent) {
    return IsKind(AEvent, TQuicServerEvent::EKind::Message, high);
  }));
  auto events = Server.Events();
  // Channel 13 is skipped because it is the server's channel, so only the client's two channels
  // compete for first place.
  auto first = std::find_if(events.begin(), events.end(), [&](const TQuicServerEvent& AEvent) {
    return AEvent.Kind == TQuicServerEvent::EKind::Message && AEvent.Channel != 13;
  });
  ASSERT_NE(first, events.end());
  EXPECT_EQ(first->Channel, high);
}

TEST_F(KVXQuicChannelPeerTest, MessageOverTheLimitClosesTheConnection) {
  // The raw stream carries a message length over the limit (as noted below), followed by a few
  // bytes, so the client must drop the connection without delivering anything.
  std::string stream("\0\0\0\0\0\0\0\x0f\0", 9);
  stream += std::string("\x01\x00\x00\x01", 4);  // 16 MiB + 1
  stream += "some bytes";
  Server.OpenRawStream(stream);
  ASSERT_TRUE(Client.WaitEnded());
  Client.Join();
  // The connection was already established, so it ends with disconnected and not connection_fail.
  EXPECT_TRUE(Client.Disconnected);
  // Read without the lock: Join has ended the loop thread that writes Messages.
  EXPECT_TRUE(Client.Messages.empty());
  EXPECT_TRUE(Server.WaitFor([](const TQuicServerEvent& AEvent) {
    return AEvent.Kind == TQuicServerEvent::EKind::Closed;
  }));
}

TEST_F(KVXQuicChannelPeerTest, DisconnectEndsTheLoop) {
  // Each wakeup produces an on_wakeup callback on the loop. The wait also needs at least one stats
  // callback, so both have run before the disconnect.
  ASSERT_EQ(nc_wakeup(H()), NC_OK);
  ASSERT_TRUE(Client.WaitUntil([&] { return Client.Wakeups > 0 && Client.StatsCalls > 0; }));
  ASSERT_EQ(nc_disconnect(H()), NC_OK);
  ASSERT_TRUE(Client.WaitEnded());
  Client.Join();
  EXPECT_TRUE(Client.Disconnected);
  // A requested disconnect after a successful handshake is not a failure, and the loop returns
  // NC_OK.
  EXPECT_FALSE(Client.Failed);
  EXPECT_EQ(Client.LoopResult, NC_OK);
  // Every callback, including the final disconnected, ran on the loop thread.
  EXPECT_FALSE(Client.OffLoopThread);
  EXPECT_TRUE(Server.WaitFor([](const TQuicServerEvent& AEvent) {
    return AEvent.Kind == TQuicServerEvent::EKind::Closed;
  }));
  // Over: nothing more runs on this handle, but it stays valid until destroyed.
  EXPECT_EQ(nc_open_channel(H(), 1, 0), NC_E_STATE);
  EXPECT_EQ(nc_process_loop(H()), NC_E_STATE);
}

TEST_F(KVXQuicChannelPeerTest, ServerCloseEndsTheLoop) {
  // The server ends every connection with that code; the client must see an ordinary disconnect.
  Server.CloseConnections(0x42);
  ASSERT_TRUE(Client.WaitEnded());
  Client.Join();
  EXPECT_TRUE(Client.Disconnected);
  EXPECT_EQ(Client.LoopResult, NC_OK);
}

TEST_F(KVXQuicChannelPeerTest, DestroyWhileTheLoopRuns) {
  int64_t channel = nc_open_channel(H(), 1, 0);
  // Keep traffic flowing so that callbacks are running when the handle goes.
  Client.SetOnMessage([&](const TQuicReceived& AMessage) {
    nc_channel_send(H(), channel, AMessage.Bytes.data(), AMessage.Bytes.size());
  });
  ASSERT_EQ(Send(channel, Pattern(2000, 1)), NC_OK);
  // Twenty echoes show the exchange is running before the destroy.
  ASSERT_TRUE(Client.WaitMessages(20));
  Client.Destroy();
  Client.Join();
  // Counted in the client when a callback arrives after Destroy has returned; there must be none,
  // not even disconnected.
  EXPECT_EQ(Client.CallbacksAfterDestroy, 0);
  EXPECT_FALSE(Client.Disconnected) << "no callback once destroyed";
  // Any call on the destroyed handle, a second destroy included, reports an invalid handle.
  EXPECT_EQ(Send(channel, "x"), NC_E_INVALID_HANDLE);
  EXPECT_EQ(nc_disconnect(H()), NC_E_INVALID_HANDLE);
  EXPECT_EQ(destroy_network_client(H()), NC_E_INVALID_HANDLE);
}

TEST_F(KVXQuicChannelPeerTest, DestroyFromInsideACallback) {
  // The handle is destroyed by its own loop, inside on_message_received; the loop must still
  // return normally so Join finishes.
  Client.SetOnMessage([&](const TQuicReceived&) { destroy_network_client(H()); });
  Server.OpenChannel(15, 0, {"last words"}, false);
  ASSERT_TRUE(Client.WaitMessages(1));
  Client.Join();
  EXPECT_EQ(Client.LoopResult, NC_OK);
  EXPECT_EQ(nc_wakeup(H()), NC_E_INVALID_HANDLE);
}

}  // namespace
}  // namespace kvx::test
