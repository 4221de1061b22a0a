/*
 * Tests a local stream server and its client lists without any network. A connecting client waits
 * in a waiting list and is asked a sync point. At the next sync sample it moves to the sending
 * list, and from then on receives the same sample objects. A new description sends every client
 * back to waiting, and each move between lists reverses their order. The shared log records events
 * as "cm <name> <format>" and "rx <name>". It shows that the walk over the clients goes on when
 * one of them refuses, raises or has lost its filter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KVXRecordingFilter.h"
#include "KVXTestLogCapture.h"
#include "foundation/containers/KVXProperties.h"
#include "media/sample/KVXMediaSampleQueueImpl.h"
#include "media/stream/KVXStreamClientListImpl.h"
#include "media/stream/KVXStreamServerFactoryImpl.h"

namespace kvx {
namespace {

using test::MakeTestSample;
using test::TFilterLog;
using test::TRecordingFilter;

using TStrings = std::vector<std::string>;

// One output (its filter counts the sync-point requests) and receivers sharing one log.
struct StreamServer : ::testing::Test {
  std::shared_ptr<TFilterLog> Log = std::make_shared<TFilterLog>();
  TKVXPtr<TRecordingFilter> Source = MakeKVX<TRecordingFilter>("source");
  // The server gets a source whose filter counts the sync-point requests the server makes.
  TKVXPtr<IKVXStreamServer> Server = MakeKVX<TKVXLocalStreamServerFactory>()->CreateStreamServer(
      0, TKVXPtr<IKVXMediaStreamsSource>(Source));
  TKVXPtr<IKVXStreamClient> Output = Supports<IKVXStreamClient>(Server);

  // A client holds its server as the server holds it: the graph disconnects clients at its end.
  void TearDown() override {
    for (const auto& client : Clients) client->UnregisterAndDisconnect();
  }
  // All receivers write to the one shared log, so events from different clients appear in the
  // order they happened. Each client is also kept so TearDown can disconnect it.
  TKVXPtr<TRecordingFilter> Receiver(const std::string& AName) {
    auto filter = MakeKVX<TRecordingFilter>(AName, Log);
    Clients.push_back(filter->Client());
    filter->Client()->ConnectTo(Server);
    return filter;
  }
  std::vector<TKVXPtr<IKVXConnectableStreamClient>> Clients;
  // Flag 1 marks a sync point; the end time is the sample time + 1.
  void Send(const std::string& AData, bool ASync, int64_t ATime = 0) {
    Output->Receive(MakeTestSample(AData, ATime, ATime + 1, ASync ? 1 : 0));
  }
  void Describe(const std::string& AFormat) {
    // Sends a description with an empty queue of initial samples.
    Output->ChangeMedia(NewProperties().Put("Format", AFormat), NewMediaSampleQueue());
  }
  bool Registered() { return Supports<IKVXLocalStreamServer>(Server)->HasRegisteredClient(); }
};

// The non-sync sample p0 reaches nobody. The sync sample k1 admits A, and the p2 that follows is
// delivered as well.
TEST_F(StreamServer, AClientStartsAtTheFirstSyncPointWithTheSameSampleObject) {
  const auto a = Receiver("A");
  EXPECT_TRUE(Registered());  // waiting, before any sample
  EXPECT_EQ(Source->SyncPointRequests, 1);
  EXPECT_TRUE(Log->Events().empty());  // no description yet: no ChangeMedia
  Send("p0", false);
  EXPECT_TRUE(Log->Events().empty());
  const auto key = MakeTestSample("k1", 5, 6, 1);
  Output->Receive(key);
  Send("p2", false);
  ASSERT_EQ(Log->SampleCount(), 2u);
  EXPECT_EQ(Log->Samples()[0].Sample, key);  // shared, not copied
  EXPECT_EQ(Log->Samples()[1].Data, "p2");
}

TEST_F(StreamServer, AfterADescriptionChangeNoClientReceivesBeforeTheNextSyncPoint) {
  const auto a = Receiver("A");
  const auto b = Receiver("B");
  Send("k0", true);
  // Only the events after the client was admitted are kept, so the list below starts with the
  // description.
  Log->Clear();
  Describe("VP8");
  Send("p1", false);
  Send("k2", true);
  // Each move reverses the order: waiting A, B; sending B, A; waiting A, B again.
  EXPECT_EQ(Log->Events(), (TStrings{"cm A VP8", "cm B VP8", "rx B", "rx A"}));
}

TEST_F(StreamServer, ALateClientGetsTheLastDescriptionAtOnce) {
  Describe("I420");
  const auto c = Receiver("C");
  EXPECT_EQ(Log->Events(), (TStrings{"cm C I420"}));
}

TEST_F(StreamServer, ClientsMovedTogetherAreServedInReverseOrder) {
  const auto a = Receiver("A");
  const auto b = Receiver("B");
  Send("k", true);
  EXPECT_EQ(Log->Events(), (TStrings{"rx B", "rx A"}));
}

// The walk goes on after B refuses, and B is disconnected. At the next sync point only A and C are
// waiting, and in reverse they are served C then A.
TEST_F(StreamServer, AClientThatRefusesTheDescriptionLeavesDuringTheWalk) {
  test::TLogCapture capture;
  const auto a = Receiver("A");
  const auto b = Receiver("B");
  const auto c = Receiver("C");
  b->Refuse = true;
  Describe("VP8");
  EXPECT_EQ(Log->Events(), (TStrings{"cm A VP8", "cm B VP8", "cm C VP8"}));
  EXPECT_TRUE(capture.Log->Contains("ChangeMedia() failed -> client disconnected"));
  Log->Clear();
  Send("k", true);
  EXPECT_EQ(Log->Events(), (TStrings{"rx C", "rx A"}));
  b->Refuse = false;
  // Connecting again gives B the last description at once, just as a late client gets it.
  b->Client()->ConnectTo(Server);  // disconnected: it may connect again
  EXPECT_EQ(Log->Events().back(), "cm B VP8");
}

TEST_F(StreamServer, UnregisteringAStrangerStillDisconnectsIt) {
  const auto other = MakeKVX<TKVXLocalStreamServerFactory>()->CreateStreamServer(0, nullptr);
  const auto a = Receiver("A");
  // A itself is disconnected, but it stays in the lists of the server it connected to.
  other->UnRegisterClient(a->Input);
  EXPECT_TRUE(Registered());                       // still in this server's lists
  EXPECT_NO_THROW(a->Client()->ConnectTo(other));  // but no longer connected to it
  a->Client()->UnregisterAndDisconnect();
  // After A unregisters from the other server, that server holds no client.
  EXPECT_FALSE(Supports<IKVXLocalStreamServer>(other)->HasRegisteredClient());
  Send("k", true);
  EXPECT_EQ(Log->SampleCount(), 1u);  // this server still serves it
  // Unregistering from the server A really connected to removes it from the lists.
  Server->UnRegisterClient(a->Input);
  EXPECT_FALSE(Registered());
}

TEST_F(StreamServer, ARaisingClientDoesNotStarveTheOthers) {
  const auto a = Receiver("A");
  const auto b = Receiver("B");
  const auto c = Receiver("C");
  b->Raise = true;
  // The exception from B reaches the caller only after A has been served too: C, B and A all log
  // the sample.
  EXPECT_THROW(Send("k", true), std::runtime_error);
  EXPECT_EQ(Log->Events(), (TStrings{"rx C", "rx B", "rx A"}));
}

TEST_F(StreamServer, ASampleForAFilterAlreadyGoneIsDropped) {
  test::TLogCapture capture;
  auto a = Receiver("A");
  // Only the filter is released; the test still holds its client, which stays registered.
  a = nullptr;  // the filter goes; its client stays registered
  Send("k", true);
  EXPECT_TRUE(capture.Log->Contains("Media filter (stream receiver) released too early!"));
  EXPECT_EQ(Log->SampleCount(), 0u);
}

TEST(StreamClientLists, MovingReversesTheOrderAndASelfMoveIsRefused) {
  const auto source = MakeKVX<TKVXStreamClientListLocal>();
  const auto dest = MakeKVX<TKVXStreamClientListLocal>();
  std::vector<TKVXPtr<TRecordingFilter>> filters;
  for (const char* name : {"A", "B", "C"}) {
    filters.push_back(MakeKVX<TRecordingFilter>(name));
    source->AddStreamClient(filters.back()->Input);
  }
  // A client already in the list is not added twice, so the count stays 3.
  source->AddStreamClient(filters[0]->Input);  // already held: once
  EXPECT_EQ(source->Count(), 3);
  // Moving empties the source and reverses the order: C ends at index 0 and A at 2. A client that
  // was never added gives -1, and moving a list into itself throws.
  MoveStreamClients(source, dest);
  EXPECT_EQ(source->Count(), 0);
  ASSERT_EQ(dest->Count(), 3);
  EXPECT_EQ(dest->IndexOf(filters[2]->Input), 0);
  EXPECT_EQ(dest->IndexOf(filters[0]->Input), 2);
  EXPECT_EQ(dest->IndexOf(MakeKVX<TRecordingFilter>("D")->Input), -1);
  EXPECT_ANY_THROW(MoveStreamClients(dest, dest));
}

}  // namespace
}  // namespace kvx
