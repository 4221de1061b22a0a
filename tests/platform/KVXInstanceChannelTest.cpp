/*
 * Tests the instance channel: the frame codec, a Unix-socket receiver in a private folder, a
 * sender that waits for an acknowledgement, and the lock that decides which instance is first.
 * Frame builds the expected bytes by hand, so the encoder and decoder are each checked against a
 * separate layout: tag, type, parameter count, then each parameter as a length followed by its
 * bytes. Each socket test starts from a fresh folder, starts a server in it, and sends through
 * SendInstanceMessage using the folder and a receiver name. TInbox collects what the handler
 * receives so the test thread can wait for a count.
 */
#include "platform/KVXInstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/KVXSingleInstance.h"

namespace kvx {
namespace {

// The process id in the name keeps parallel runs apart. Removing any leftover folder means each
// test starts with nothing there, and the server has to create the folder itself.
std::filesystem::path TempDir(const char* name) {
  auto dir =
      std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  return dir;
}

// Hand-built frame bytes, independent of the encoder.
std::string Frame(uint32_t type, std::initializer_list<std::string> params) {
  // Little-endian: 0x01020304 becomes the bytes 04 03 02 01. The top byte needs no mask because
  // shifting a uint32_t right by 24 leaves only eight bits.
  auto u32 = [](uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
  };
  // With no parameters the frame is exactly twelve bytes, so Frame(3, {}) is the whole close-app
  // message.
  std::string out = "KVXM" + u32(type) + u32(uint32_t(params.size()));
  for (const auto& p : params) out += u32(uint32_t(p.size())) + p;
  return out;
}

// The round trip goes both ways against the hand-built bytes. The parameters carry '?', '=', '!'
// and a space to show they pass through unchanged. Every entry in the bad list must then decode to
// a false result.
TEST(KVXInstanceChannel, FrameLayoutAndHostileInput) {
  const TKVXInstanceMessage m{TKVXInstanceMessageType::imLaunchParams,
                              {"kvx://h/?a=1!b", "two words"}};
  EXPECT_EQ(EncodeInstanceMessage(m), Frame(1, {"kvx://h/?a=1!b", "two words"}));
  EXPECT_EQ(DecodeInstanceMessage(Frame(1, {"kvx://h/?a=1!b", "two words"})), m);
  // Type 3 must map to imCloseApp, while type 4 in the bad list has no meaning and must be
  // rejected.
  EXPECT_EQ(DecodeInstanceMessage(Frame(3, {}))->Type, TKVXInstanceMessageType::imCloseApp);

  const std::string good = Frame(1, {"abc"});
  // The last entry passes an explicit length of 16 because the literal holds zero bytes, and a
  // C-string constructor would stop at the first one.
  const std::string bad[] = {
      "",
      "KVX",
      "XXXX" + good.substr(4),
      Frame(4, {}),                                                 // unknown type
      good.substr(0, good.size() - 1),                              // truncated value
      good + "z",                                                   // trailing bytes
      "KVXM\x01\0\0\0\xff\xff\xff\xff",                             // count far beyond the data
      std::string("KVXM\x01\0\0\0\x01\0\0\0\xff\xff\xff\x7f", 16),  // length beyond the data
  };
  // On failure the size is printed rather than the bytes, which are mostly not printable.
  for (const auto& b : bad) EXPECT_FALSE(DecodeInstanceMessage(b)) << b.size();
}

// Push may run on the thread the server uses for its handler. The lock and notify_all let a test
// block until the expected number of messages is there.
struct TInbox {
  std::mutex Lock;
  std::condition_variable Cv;
  std::vector<TKVXInstanceMessage> Messages;
  void Push(const TKVXInstanceMessage& m) {
    std::lock_guard l(Lock);
    Messages.push_back(m);
    Cv.notify_all();
  }
};

// After Start the folder must be owner-only, and two messages must arrive in the order they were
// sent. Once the server stops, a send finds no receiver instead of waiting.
TEST(KVXInstanceChannel, DeliversToTheReceiverOfThisUser) {
  const auto dir = TempDir("kvx_chan_");
  TInbox inbox;
  TKVXInstanceChannelServer server(dir, "TKVXConnectParamManager",
                                   [&](const TKVXInstanceMessage& m) { inbox.Push(m); });
  ASSERT_TRUE(server.Start()) << server.ErrorText();
  // Masking with perms::all drops the set-id and sticky bits, so the check is exactly rwx for the
  // owner and nothing for group or others.
  EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  const TKVXInstanceMessage m{TKVXInstanceMessageType::imLaunchParams, {"kvx://h/?p=a b!c"}};
  // The sender returns once the receiver has taken the message.
  ASSERT_EQ(SendInstanceMessage(dir, "TKVXConnectParamManager", m),
            TKVXInstanceSendResult::isAcknowledged);
  ASSERT_EQ(
      SendInstanceMessage(dir, "TKVXConnectParamManager", {TKVXInstanceMessageType::imOnTop, {}}),
      TKVXInstanceSendResult::isAcknowledged);
  {
    std::unique_lock l(inbox.Lock);
    // The predicate form returns as soon as two messages are in or after five seconds. The ASSERT
    // below then reports a timeout as a wrong count instead of hanging.
    inbox.Cv.wait_for(l, std::chrono::seconds(5), [&] { return inbox.Messages.size() == 2; });
    ASSERT_EQ(inbox.Messages.size(), 2u);
    EXPECT_EQ(inbox.Messages[0], m);
    EXPECT_EQ(inbox.Messages[1].Type, TKVXInstanceMessageType::imOnTop);
  }
  server.Stop();
  EXPECT_EQ(SendInstanceMessage(dir, "TKVXConnectParamManager", m),
            TKVXInstanceSendResult::isNoReceiver);
  std::filesystem::remove_all(dir);
}

// A receiver that is still starting holds what arrives (and says so to the sender) until its
// handler is set; then everything goes to the handler in arrival order.
TEST(KVXInstanceChannel, HoldsMessagesUntilTheHandlerIsSet) {
  const auto dir = TempDir("kvx_chan_hold_");
  TInbox inbox;
  // A null handler puts the server in its holding state: sends are still acknowledged, and the
  // messages wait inside the server.
  TKVXInstanceChannelServer server(dir, "r", nullptr);
  ASSERT_TRUE(server.Start()) << server.ErrorText();
  const TKVXInstanceMessage first{TKVXInstanceMessageType::imLaunchParams, {"kvx://h/?l=1"}};
  const TKVXInstanceMessage second{TKVXInstanceMessageType::imOnTop, {}};
  ASSERT_EQ(SendInstanceMessage(dir, "r", first), TKVXInstanceSendResult::isAcknowledged);
  ASSERT_EQ(SendInstanceMessage(dir, "r", second), TKVXInstanceSendResult::isAcknowledged);
  // Setting the handler must first release the two held messages in arrival order, before the
  // third one is delivered.
  server.SetHandler([&](const TKVXInstanceMessage& m) { inbox.Push(m); });
  const TKVXInstanceMessage third{TKVXInstanceMessageType::imCloseApp, {}};
  ASSERT_EQ(SendInstanceMessage(dir, "r", third), TKVXInstanceSendResult::isAcknowledged);
  server.Stop();
  // Messages is read without the inbox lock, after Stop, so the check assumes no handler call is
  // still running once Stop returns.
  EXPECT_EQ(inbox.Messages, (std::vector<TKVXInstanceMessage>{first, second, third}));
  std::filesystem::remove_all(dir);
}

// Only a receiver that took the message acknowledges it: one that fails, or a peer that reads
// and closes without answering, leaves the sender knowing the hand-over did not happen.
TEST(KVXInstanceChannel, NoAcknowledgementWithoutTheMessageTaken) {
  const auto dir = TempDir("kvx_chan_nack_");
  const TKVXInstanceMessage m{TKVXInstanceMessageType::imOnTop, {}};
  {
    // A handler that throws counts as not having taken the message, so the sender must not see
    // isAcknowledged.
    TKVXInstanceChannelServer server(
        dir, "r", [](const TKVXInstanceMessage&) { throw std::runtime_error("cannot take it"); });
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(SendInstanceMessage(dir, "r", m), TKVXInstanceSendResult::isNotAcknowledged);
  }
  // A plain socket named "silent" in the same folder acts as a receiver that never answers. The
  // sender finds it by name just as it finds the real server.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (dir / "silent").string();
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  std::thread peer([fd] {
    const int client = ::accept(fd, nullptr, nullptr);
    char buffer[256];
    // The peer reads until recv returns zero or an error, which means it drains the whole frame,
    // then closes without writing anything back.
    while (::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(client);
  });
  EXPECT_EQ(SendInstanceMessage(dir, "silent", m), TKVXInstanceSendResult::isNotAcknowledged);
  // The accept thread is joined before the listening socket is closed, so accept never runs on a
  // descriptor that is already closed.
  peer.join();
  ::close(fd);
  std::filesystem::remove_all(dir);
}

TEST(KVXInstanceChannel, PeerOfAnotherUserIsRefused) {
  const auto dir = TempDir("kvx_chan_peer_");
  TInbox inbox;
  uid_t seen = uid_t(-1);
  // The extra constructor argument is a peer check that is given the connecting user id. Returning
  // false makes the server treat the peer as another user.
  TKVXInstanceChannelServer server(
      dir, "r", [&](const TKVXInstanceMessage& m) { inbox.Push(m); },
      [&](uid_t uid) {
        seen = uid;
        return false;  // as if the peer were someone else
      });
  ASSERT_TRUE(server.Start());
  // The send result is not checked. The test checks only that the peer check saw this process's
  // own uid and that nothing reached the handler.
  SendInstanceMessage(dir, "r", {TKVXInstanceMessageType::imCloseApp, {}});
  server.Stop();
  EXPECT_EQ(seen, ::getuid());
  EXPECT_TRUE(inbox.Messages.empty());
  std::filesystem::remove_all(dir);
}

TEST(KVXInstanceChannel, RefusesALinkInPlaceOfTheFolder) {
  const auto dir = TempDir("kvx_chan_open_");
  std::filesystem::create_directories(dir);
  // The symlink points at a real folder, yet a server given the link must still fail to start.
  std::filesystem::create_directory_symlink(dir, dir.string() + "_link");
  TKVXInstanceChannelServer server(std::filesystem::path(dir.string() + "_link"), "r",
                                   [](const TKVXInstanceMessage&) {});
  EXPECT_FALSE(server.Start());  // a link is not a private folder
  std::filesystem::remove(dir.string() + "_link");
  std::filesystem::remove_all(dir);
}

// Two lock objects in the same process compete for one file: the second is refused until the first
// releases it. A path under /proc that cannot be created must give ilFailed with error text.
TEST(KVXSingleInstance, SecondLockIsRefusedUntilTheFirstGoes) {
  const auto dir = TempDir("kvx_lock_");
  const auto file = dir / "Varnel_Communication_Client_Mutex_2.lock";
  TKVXSingleInstanceLock first, second;
  EXPECT_EQ(first.Acquire(file), TKVXInstanceLockResult::ilFirstInstance);
  EXPECT_EQ(second.Acquire(file), TKVXInstanceLockResult::ilAnotherRuns);
  first.Release();
  EXPECT_EQ(second.Acquire(file), TKVXInstanceLockResult::ilFirstInstance);
  TKVXSingleInstanceLock bad;
  EXPECT_EQ(bad.Acquire("/proc/kvx-no-such/x.lock"), TKVXInstanceLockResult::ilFailed);
  EXPECT_FALSE(bad.ErrorText().empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvx
