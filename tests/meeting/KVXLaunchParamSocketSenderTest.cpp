/*
 * Sends launch parameters to a channel server listening in a temporary directory under a receiver
 * name. A sender with parameters delivers them as an imLaunchParams message. A sender with none
 * asks for the front with an imOnTop message and an empty list. The optional last argument is how
 * long the sender keeps trying. With 0 ms and no server it fails; with 10 s it succeeds once a
 * server starts listening while it is still trying.
 */
#include "meeting/KVXLaunchParamSocketSenderImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "KVXTestTempDir.h"
#include "platform/KVXInstanceChannel.h"

namespace kvx {
namespace {

using namespace std::chrono_literals;

// The handler may run on the server's thread, so every append is made under the lock.
struct TReceived {
  std::mutex Lock;
  std::vector<TKVXInstanceMessage> Messages;
  TKVXInstanceChannelServer::THandler Handler() {
    return [this](const TKVXInstanceMessage& m) {
      std::lock_guard l(Lock);
      Messages.push_back(m);
    };
  }
};

TEST(KVXLaunchParamSocketSender, SendsTheParametersOrAsksForTheFront) {
  test::TTempDir dir;
  TReceived received;
  TKVXInstanceChannelServer server(dir.Path, "TKVXConnectParamManager", received.Handler());
  ASSERT_TRUE(server.Start());
  TKVXPtr<IKVXLaunchParamSender> withLink = MakeKVX<TKVXLaunchParamSocketSender>(
      dir.Path, "TKVXConnectParamManager", TKVXParameterList{"kvx://h/?l=a!b", "/StartHidden"});
  EXPECT_TRUE(withLink->SendLaunchParams());
  TKVXPtr<IKVXLaunchParamSender> bare = MakeKVX<TKVXLaunchParamSocketSender>(
      dir.Path, "TKVXConnectParamManager", TKVXParameterList{});
  EXPECT_TRUE(bare->SendLaunchParams());
  // Messages are read only after Stop, once the server has finished delivering them.
  server.Stop();
  ASSERT_EQ(received.Messages.size(), 2u);
  EXPECT_EQ(received.Messages[0], (TKVXInstanceMessage{TKVXInstanceMessageType::imLaunchParams,
                                                       {"kvx://h/?l=a!b", "/StartHidden"}}));
  EXPECT_EQ(received.Messages[1], (TKVXInstanceMessage{TKVXInstanceMessageType::imOnTop, {}}));
}

// The lock holder may be a moment away from listening: the sender tries again for a while, and
// reports failure only when nobody took the parameters.
TEST(KVXLaunchParamSocketSender, WaitsForAReceiverThatIsAboutToListen) {
  test::TTempDir dir;
  TKVXPtr<IKVXLaunchParamSender> hasty =
      MakeKVX<TKVXLaunchParamSocketSender>(dir.Path, "r", TKVXParameterList{"x"}, 0ms);
  EXPECT_FALSE(hasty->SendLaunchParams());

  TReceived received;
  TKVXInstanceChannelServer server(dir.Path, "r", received.Handler());
  TKVXPtr<IKVXLaunchParamSender> patient =
      MakeKVX<TKVXLaunchParamSocketSender>(dir.Path, "r", TKVXParameterList{"x"}, 10s);
  // The send starts on another thread before the server listens, so the sender's retrying is what
  // lets it succeed.
  auto sent = std::async(std::launch::async, [&] { return patient->SendLaunchParams(); });
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(sent.get());
  server.Stop();
  EXPECT_EQ(received.Messages.size(), 1u);
}

}  // namespace
}  // namespace kvx
