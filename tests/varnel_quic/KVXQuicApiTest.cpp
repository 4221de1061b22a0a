// The C interface's checks and queues, with no loop running (nothing reaches the wire).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "varnel_quic.h"

namespace {

TEST(KVXQuicApiTest, UnknownHandlesFailEverywhere) {
  // The outputs are left unset, since every call with an unknown handle fails before it touches
  // them.
  nc_callback callbacks{};
  nc_stats stats;
  const uint8_t* der;
  size_t length;
  // Zero, negative and never-issued handles are all rejected the same way.
  for (int32_t handle : {0, -1, 987654}) {
    EXPECT_EQ(destroy_network_client(handle), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_set_timeouts(handle, 1, 1, 1), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_connect(handle, "127.0.0.1", "443", &callbacks, nullptr), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_process_loop(handle), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_disconnect(handle), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_open_channel(handle, 1, 1), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_open_channel_with_id(handle, 1, 1, 3), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_channel_send(handle, 0, "x", 1), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_close_channel(handle, 0), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_peer_certificate(handle, 0, &der, &length), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_wakeup(handle), NC_E_INVALID_HANDLE);
    EXPECT_EQ(nc_get_stats(handle, &stats), NC_E_INVALID_HANDLE);
  }
}

TEST(KVXQuicApiTest, OrderOfCalls) {
  int32_t handle = create_network_client();
  ASSERT_GT(handle, 0);
  int32_t next = create_network_client();
  // Handles only grow; a destroyed handle number is not issued again.
  EXPECT_GT(next, handle) << "handles are not reused";
  destroy_network_client(next);
  // Channels, the loop and disconnect all need a connect first.
  EXPECT_EQ(nc_open_channel(handle, 1, 0), NC_E_STATE) << "before nc_connect";
  EXPECT_EQ(nc_process_loop(handle), NC_E_STATE);
  EXPECT_EQ(nc_disconnect(handle), NC_E_STATE);
  // Timeouts can be set only before connecting (compare the later call).
  EXPECT_EQ(nc_set_timeouts(handle, 100, 0, 0), NC_OK);
  nc_callback callbacks{};
  EXPECT_EQ(nc_connect(handle, nullptr, "1", &callbacks, nullptr), NC_E_INVALID_ARGUMENT);
  EXPECT_EQ(nc_connect(handle, "127.0.0.1", "1", nullptr, nullptr), NC_E_INVALID_ARGUMENT);
  // A service name that cannot be resolved fails at resolution.
  EXPECT_EQ(nc_connect(handle, "127.0.0.1", "no-such-service", &callbacks, nullptr), NC_E_RESOLVE);
  // A failed attempt leaves the handle ready for another.
  ASSERT_EQ(nc_connect(handle, "127.0.0.1", "9", &callbacks, nullptr), NC_OK);
  EXPECT_EQ(nc_connect(handle, "127.0.0.1", "9", &callbacks, nullptr), NC_E_STATE);
  EXPECT_EQ(nc_set_timeouts(handle, 100, 0, 0), NC_E_STATE);
  EXPECT_EQ(destroy_network_client(handle), NC_OK);
  // A second destroy finds no handle.
  EXPECT_EQ(destroy_network_client(handle), NC_E_INVALID_HANDLE);
}

class KVXQuicApiChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nc_callback callbacks{};
    ASSERT_EQ(nc_connect(H, "127.0.0.1", "9", &callbacks, nullptr), NC_OK);
  }
  void TearDown() override { destroy_network_client(H); }
  // The handle is created when the fixture is constructed and connected in SetUp.
  int32_t H = create_network_client();
};

TEST_F(KVXQuicApiChannelTest, ChannelIds) {
  // After the explicit 2 and the automatic 0, the next automatic id is 4, stepping over 2.
  EXPECT_EQ(nc_open_channel_with_id(H, 1, 0, 2), 2);
  EXPECT_EQ(nc_open_channel(H, 1, 0), 0);
  EXPECT_EQ(nc_open_channel(H, 0, 1), 4) << "skips an id taken on purpose";
  EXPECT_EQ(nc_open_channel_with_id(H, 0, 0, 4), NC_E_CHANNEL_IN_USE);
  // Id 0 is taken even when asked for with the other kind.
  EXPECT_EQ(nc_open_channel_with_id(H, 1, 0, 0), NC_E_CHANNEL_IN_USE) << "of either kind";
  EXPECT_EQ(nc_open_channel_with_id(H, 1, 0, -1), NC_E_INVALID_ARGUMENT);
  // The first argument takes 0 or 1, and a negative second argument is refused.
  EXPECT_EQ(nc_open_channel(H, 2, 0), NC_E_INVALID_ARGUMENT);
  EXPECT_EQ(nc_open_channel(H, 0, -1), NC_E_INVALID_ARGUMENT);
  EXPECT_EQ(nc_close_channel(H, 4), NC_OK);
  EXPECT_EQ(nc_close_channel(H, 4), NC_E_NO_CHANNEL);
  // Closing id 4 frees it for reuse.
  EXPECT_EQ(nc_open_channel_with_id(H, 1, 1, 4), 4) << "free again once closed";
}

TEST_F(KVXQuicApiChannelTest, SendChecks) {
  int64_t channel = nc_open_channel(H, 1, 0);
  EXPECT_EQ(nc_channel_send(H, channel + 2, "x", 1), NC_E_NO_CHANNEL);
  EXPECT_EQ(nc_channel_send(H, channel, nullptr, 1), NC_E_INVALID_ARGUMENT);
  // A null pointer is allowed with a length of 0.
  EXPECT_EQ(nc_channel_send(H, channel, nullptr, 0), NC_OK) << "an empty message";
  std::vector<uint8_t> big(NC_MAX_MESSAGE_SIZE + 1);
  // NC_MAX_MESSAGE_SIZE bytes is the largest accepted message; one byte more is refused.
  EXPECT_EQ(nc_channel_send(H, channel, big.data(), big.size()), NC_E_TOO_LARGE);
  EXPECT_EQ(nc_channel_send(H, channel, big.data(), big.size() - 1), NC_OK);
}

TEST_F(KVXQuicApiChannelTest, FullQueueDropsUnreliableAndHoldsReliable) {
  int64_t unreliable = nc_open_channel(H, 0, 0);
  std::vector<uint8_t> datagram(1000);
  int sent = 0;
  while (nc_channel_send(H, unreliable, datagram.data(), datagram.size()) == NC_OK) ++sent;
  // Each 1000-byte datagram counts as 1017 queued bytes. Sends are accepted until 1 MiB is
  // reached: 1031 * 1017 = 1048527 is still below it, so 1032 sends are accepted.
  EXPECT_EQ(sent, (1024 * 1024 + 1016) / 1017) << "1 MiB of queued datagrams";
  EXPECT_EQ(nc_channel_send(H, unreliable, datagram.data(), datagram.size()), NC_E_QUEUE_FULL);
  nc_stats stats;
  ASSERT_EQ(nc_get_stats(H, &stats), NC_OK);
  // Two drops: the send that ended the loop and the one just after it.
  EXPECT_EQ(stats.datagrams_dropped, 2u);

  int64_t reliable = nc_open_channel(H, 1, 0);
  std::vector<uint8_t> message(1024 * 1024);
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(nc_channel_send(H, reliable, message.data(), message.size()), NC_OK);
  }
  ASSERT_EQ(nc_get_stats(H, &stats), NC_OK);
  // Each reliable message counts 4 bytes more than its payload.
  EXPECT_EQ(stats.reliable_queued_bytes, 8u * (1024 * 1024 + 4));
  // The ninth waits for room, which never comes here: destroying the handle ends the wait.
  int32_t result = NC_OK;
  std::thread sender(
      [&] { result = nc_channel_send(H, reliable, message.data(), message.size()); });
  // Destroying the handle from this thread releases the sender blocked on the full reliable queue.
  destroy_network_client(H);
  sender.join();
  EXPECT_EQ(result, NC_E_INVALID_HANDLE);
}

}  // namespace
