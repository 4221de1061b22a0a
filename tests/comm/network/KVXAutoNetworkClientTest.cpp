/*
 * Drives TKVXAutoNetworkClient, which sits between an owner and two scripted clients named "Quic"
 * and "Https". Connect goes to the QUIC client first with the same address and parameters. A QUIC
 * failure is kept from the owner and starts the HTTP1 client instead. The first client to report
 * Connected or to deliver a packet becomes the selected one: it takes every Send and supplies the
 * layer name, while sends and Disconnect before that point are dropped. Settings reach both
 * clients, and Finalize finalizes both and cuts the owner off.
 */
#include "comm/network/KVXAutoNetworkClientImpl.h"

#include <gtest/gtest.h>

#include "KVXNetworkClientTestDoubles.h"
#include "KVXTestLogCapture.h"
#include "KVXThreadsTestUtils.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {
namespace {

using test::TRecordingCallback;
using test::TScriptedNetworkClient;

// Each test builds its own pair of scripted clients and plays a client by calling the callback
// that Auto handed to that client's Connect.
class KVXAutoNetworkClientTest : public ::testing::Test {
 protected:
  TKVXPtr<TScriptedNetworkClient> Quic = MakeKVX<TScriptedNetworkClient>("Quic");
  TKVXPtr<TScriptedNetworkClient> Http1 = MakeKVX<TScriptedNetworkClient>("Https");
  TKVXPtr<TKVXAutoNetworkClient> Auto = MakeKVX<TKVXAutoNetworkClient>(Quic, Http1);
  TKVXPtr<TRecordingCallback> Owner = MakeKVX<TRecordingCallback>();
  TKVXPtr<IKVXProperties> Params = NewProperties().Put("meetingid", "7");
  test::TLogCapture Log;

  // Finalize at teardown releases the owner even in tests that never finalize on their own.
  void TearDown() override { Auto->Finalize(); }
};

TEST_F(KVXAutoNetworkClientTest, QuicConnectsAndTakesEveryOperation) {
  Auto->Connect("server", Params, Owner);
  ASSERT_EQ(Quic->Connects.size(), 1u);
  EXPECT_EQ(Quic->Connects[0].Address, "server");
  EXPECT_EQ(Quic->Connects[0].Params, Params);
  Quic->Callback()->Connected();
  EXPECT_EQ(Owner->Events(), "Connected;");
  EXPECT_EQ(Auto->GetNetworkLayerName(), "Quic");
  Auto->Send({1, 2}, 5, false, TKVXMsgPriority::mpNormal);
  ASSERT_EQ(Quic->Sent.size(), 1u);
  EXPECT_EQ(Quic->Sent[0].LogicalChannel, 5);
  EXPECT_FALSE(Quic->Sent[0].Reliable);
  Quic->Callback()->Receive({9});
  Quic->Callback()->Disconnected();
  // The recorder logs a receive with its byte count, so the one-byte packet shows as Receive 1.
  EXPECT_EQ(Owner->Events(), "Connected;Receive 1;Disconnected;");
  EXPECT_TRUE(Http1->Connects.empty());
  EXPECT_TRUE(test::HasLine(Log, "I attempt to connect with quic transport layer"));
  EXPECT_TRUE(test::HasLine(Log, "I connected with quic transport layer"));
}

TEST_F(KVXAutoNetworkClientTest, FinalizeReleasesTheOwnerWhileItsThreadSends) {
  {
    // Leaving the inner scope drops the test's reference, so Auto holds the last one, and
    // releasing it during Finalize runs the owner's sending release.
    auto owner = MakeKVX<test::TSendingOnReleaseCallback>(*Auto);
    Auto->Connect("server", Params, owner);
    Quic->Callback()->Connected();
  }
  // The owner's release sends through Auto while Finalize is running, so a Finalize that blocked
  // that Send would hang; the 60-second limit turns such a hang into an abort.
  testing::AbortUnlessDoneWithin(std::chrono::seconds(60), "TKVXAutoNetworkClient.Finalize",
                                 [&] { Auto->Finalize(); });
  ASSERT_EQ(Quic->Sent.size(), 1u);  // the release's send reached the selected client
  EXPECT_EQ(Quic->Sent[0].Data, (TKVXBytes{'b', 'y', 'e'}));
}

TEST_F(KVXAutoNetworkClientTest, AFirstPacketBeforeTheConnectedReportSelectsItsClient) {
  Auto->Connect("server", Params, Owner);
  // After the QUIC failure the HTTP1 connect is under way; its first packet arrives before any
  // Connected report and already selects the HTTP1 client.
  Quic->Callback()->ConnectionFail(TKVXConnectionError::ceTimeout, "quic timeout");
  Http1->Callback()->Receive({4, 0, 2, 0});  // the session id, while Connect is still running
  Auto->Send({1});
  EXPECT_EQ(Http1->Sent.size(), 1u);
  EXPECT_EQ(Auto->GetNetworkLayerName(), "Https");
  Http1->Callback()->Connected();
  // The owner sees the four-byte packet first and Connected only once the HTTP1 client reports it;
  // the QUIC failure never shows.
  EXPECT_EQ(Owner->Events(), "Receive 4;Connected;");
}

TEST_F(KVXAutoNetworkClientTest, QuicFailureFallsBackToHttp1WithTheSameParameters) {
  Auto->Connect("server", Params, Owner);
  Quic->Callback()->ConnectionFail(TKVXConnectionError::ceTimeout, "quic timeout");
  ASSERT_EQ(Http1->Connects.size(), 1u);
  EXPECT_EQ(Http1->Connects[0].Address, "server");
  EXPECT_EQ(Http1->Connects[0].Params, Params);
  EXPECT_EQ(Owner->Events(), "");  // the QUIC failure is not told
  Http1->Callback()->Connected();
  EXPECT_EQ(Owner->Events(), "Connected;");
  EXPECT_EQ(Auto->GetNetworkLayerName(), "Https");
  Auto->Send({1});
  EXPECT_EQ(Http1->Sent.size(), 1u);
  EXPECT_TRUE(Quic->Sent.empty());
  EXPECT_TRUE(test::HasLine(
      Log, "W quic transport layer connection fail so try with http1 transport layer"));
  EXPECT_TRUE(test::HasLine(Log, "I connected with http1 transport layer"));
}

TEST_F(KVXAutoNetworkClientTest, BothFailingGiveOneFailureWithTheHttp1Error) {
  Auto->Connect("server", Params, Owner);
  // Only the second failure is reported, with the HTTP1 client's error and text; the QUIC
  // certificate error is dropped, and no layer stays selected.
  Quic->Callback()->ConnectionFail(TKVXConnectionError::ceCertificate, "quic certificate");
  Http1->Callback()->ConnectionFail(TKVXConnectionError::ceRejected, "http1 rejected");
  EXPECT_EQ(Owner->Events(), "ConnectionFail 1 http1 rejected;");
  EXPECT_EQ(Auto->GetNetworkLayerName(), "");
  EXPECT_TRUE(test::HasLine(Log, "W http1 transport layer connection fail"));
}

TEST_F(KVXAutoNetworkClientTest, SendsAndDisconnectBeforeSelectionAreDropped) {
  // Sends of all three overloads, and a Disconnect, before any Connect reach no client.
  Auto->Send({1});
  Auto->Send({1}, true, TKVXMsgPriority::mpHigh);
  Auto->Send({1}, 3, true, TKVXMsgPriority::mpHigh);
  Auto->Disconnect();
  Auto->Connect("server", Params, Owner);
  // Connect alone does not select a client, so this send is dropped too.
  Auto->Send({2});
  EXPECT_TRUE(Quic->Sent.empty());
  EXPECT_TRUE(Http1->Sent.empty());
  EXPECT_EQ(Quic->Disconnects + Http1->Disconnects, 0);
}

TEST_F(KVXAutoNetworkClientTest, SettingsGoToBothAndFinalizeReachesBoth) {
  Auto->SetProxytSettings(nullptr);
  Auto->SetNetworkMonitor(nullptr);
  // Each of the two setters is passed on to both clients, giving a count of 2 on each.
  EXPECT_EQ(Quic->Settings, 2);
  EXPECT_EQ(Http1->Settings, 2);
  Auto->Connect("server", Params, Owner);
  Auto->Finalize();
  EXPECT_TRUE(Quic->Finalized && Http1->Finalized);
  Auto->Connected();  // a late event after Finalize reaches nobody
  EXPECT_EQ(Owner->Events(), "");
}

}  // namespace
}  // namespace kvx
