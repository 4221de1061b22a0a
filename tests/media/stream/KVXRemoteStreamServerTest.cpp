/*
 * Runs a remote stream server across the sites of a media test kit and watches the messages the
 * kit records as sent. Samples fed into the server's client side (Output) must leave as one
 * message to a single group address. Every client then gets them in order, one call at a time,
 * reliably unless the next call was marked unreliable. SetUp connects two remote clients and waits
 * for their sync-point requests, and Admit moves them into sending. When a site leaves, its
 * clients must drop out of the server's lists and of the group.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommGoldenFixtures.h"
#include "KVXMediaTestKit.h"
#include "KVXRecordingFilter.h"
#include "KVXThreadsTestUtils.h"
#include "media/sample/KVXMediaSampleQueueImpl.h"

namespace kvx {
namespace {

using test::MakeTestSample;
using test::MediaGolden;
using test::TLinkedMsg;
using test::TMediaKit;
using test::TRecordingFilter;
using testing::WaitFor;

// Byte vectors are turned into strings, so golden forms can be fed to CreateObject.
std::string BytesText(const TKVXBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

// Site 1 sends from a remote stream server published at an address; sites 2 and 3 receive
// through real stream clients connected to its proxy; site 0 is the server's side of the kit.
struct RemoteStreamServerTsan : ::testing::Test {
  TMediaKit Kit;
  test::TMediaSite& Sender = Kit.AddSite(1);
  test::TMediaSite& Second = Kit.AddSite(2);
  test::TMediaSite& Third = Kit.AddSite(3);
  TKVXPtr<TRecordingFilter> Source = MakeKVX<TRecordingFilter>("source");
  // The server also serves as a stream client (Output): whatever it receives goes out to the
  // clients registered with it.
  TKVXPtr<IKVXStreamServer> Server = Sender.RemoteServers->CreateRemoteStreamServer(
      0, TKVXPtr<IKVXMediaStreamsSource>(Source), TKVXMsgPriority::mpNormal);
  TKVXPtr<IKVXStreamClient> Output = Supports<IKVXStreamClient>(Server);
  // The address returned here is what the other sites use to get client proxies for the server.
  TKVXCommAddress Address = Sender.Comm.Publish(Server, IKVXStreamServer::IID);
  TKVXPtr<TRecordingFilter> At2 = MakeKVX<TRecordingFilter>("2");
  TKVXPtr<TRecordingFilter> At3 = MakeKVX<TRecordingFilter>("3");

  void SetUp() override {
    // Each client reaches the server through a proxy on its own site, not through the server
    // object itself.
    At2->Client()->ConnectTo(Second.Comm.ClientOf<IKVXStreamServer>(Address));
    At3->Client()->ConnectTo(Third.Comm.ClientOf<IKVXStreamServer>(Address));
    // Each registration ends with a sync-point request to the source.
    ASSERT_TRUE(WaitFor([&] { return Source->SyncPointRequests == 2; }));
    Kit.Step(200);  // past the new members' direct delivery
  }
  // Asks the local server interface whether any client is still in its lists.
  bool Registered() { return Supports<IKVXLocalStreamServer>(Server)->HasRegisteredClient(); }
  // The clients leave the waiting list at a sync point; their first sample comes through the
  // group and directly while the new sending group learns of them.
  void Admit() {
    // Flag 1 makes this a sync point, which admits the waiting clients. Each client then logs the
    // sample twice, as the comment above says.
    Output->Receive(MakeTestSample("first", 0, 1, 1));
    ASSERT_TRUE(
        WaitFor([&] { return At2->Log->SampleCount() == 2 && At3->Log->SampleCount() == 2; }));
    Kit.Step(200);
    // Clearing the sent list and both logs lets each test count only its own traffic.
    Kit.ClearSent();
    At2->Log->Clear();
    At3->Log->Clear();
  }
  // Reads from the hub which addresses belong to a group; the call must succeed for the address to
  // be a known group.
  std::vector<int64_t> Members(const TKVXCommAddress& AGroup) {
    std::vector<int64_t> members;
    EXPECT_TRUE(Kit.Hub().Groups->Members(AGroup.Value(), members));
    return members;
  }
};

TEST_F(RemoteStreamServerTsan, OneMulticastMessageCarriesEachSampleToEveryRemoteClient) {
  int32_t site = -1;
  // The remote client reports the site of the server it is connected to, here the sender's site 1.
  ASSERT_TRUE(Supports<IKVXStreamClientServerSite>(At2->Input)->GetRemoteServerSiteID(site));
  EXPECT_EQ(site, 1);

  // The description first, with its initial samples, in one message to the waiting group.
  const auto initial = Supports<IKVXMediaSampleQueue>(
      MakeKVX<TKVXMediaSampleQueueFactory>()->CreateObject(BytesText(MediaGolden("queue_two"))));
  Kit.ClearSent();
  // The description and its two initial samples travel as one message, whose bytes must match the
  // call_change_media golden form.
  Output->ChangeMedia(NewProperties().Put("Format", "VP8"), initial);
  auto sent = Kit.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Payload, MediaGolden("call_change_media"));
  ASSERT_EQ(sent[0].Targets.size(), 1u);
  EXPECT_EQ(sent[0].Targets[0].SiteId, 0);  // a group address of the server
  ASSERT_TRUE(WaitFor([&] { return At2->Log->MediaCount() == 1 && At3->Log->MediaCount() == 1; }));
  for (const auto& filter : {At2, At3}) {
    const auto media = filter->Log->Media()[0];
    EXPECT_EQ(media.Format, "VP8");
    ASSERT_EQ(media.InitForms.size(), 2u);
    EXPECT_EQ(media.InitForms[0], "abc");
    // The two initial samples from queue_two reach the clients as forms: "abc" and the 17-byte
    // sample.
    EXPECT_EQ(media.InitForms[1].size(), 17u);
  }
  Admit();

  const auto abc = MakeTestSample("abc", 1, 2, 5);
  Output->Receive(abc);
  // 1000 bytes, a negative sample time and an end time of 2^40 check that size, sign and width
  // survive the trip.
  Output->Receive(MakeTestSample(std::string(1000, 'x'), -7, int64_t(1) << 40, 6));
  sent = Kit.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Payload, MediaGolden("call_receive_abc"));
  for (const TLinkedMsg& m : sent) {
    ASSERT_EQ(m.Targets.size(), 1u);
    EXPECT_EQ(m.Targets[0].SiteId, 0);
    EXPECT_TRUE(m.Reliable);
  }
  // The one group address reaches both remote clients.
  EXPECT_EQ(Members(sent[0].Targets[0]).size(), 2u);
  for (const auto& filter : {At2, At3}) {
    ASSERT_TRUE(WaitFor([&] { return filter->Log->SampleCount() == 2; }));
    const auto samples = filter->Log->Samples();
    EXPECT_EQ(samples[0].Data, "abc");
    EXPECT_EQ(samples[0].SampleTime, 1);
    EXPECT_EQ(samples[0].EndTime, 2);
    EXPECT_EQ(samples[0].Flags, 5);
    EXPECT_EQ(samples[1].Data, std::string(1000, 'x'));
    EXPECT_EQ(samples[1].SampleTime, -7);
    EXPECT_EQ(samples[1].EndTime, int64_t(1) << 40);
    EXPECT_EQ(samples[1].Flags, 6);
  }
}

TEST_F(RemoteStreamServerTsan, OnlyTheMarkedSampleTravelsUnreliably) {
  Admit();
  // The mark applies only to the next call: the first sample goes unreliably and the second
  // reliably again.
  Supports<IKVXNetworkLayerControl>(Server)->NextCallIsUnreliable();
  Output->Receive(MakeTestSample("lossy", 10, 11, 0));
  Output->Receive(MakeTestSample("kept", 12, 13, 0));
  const auto sent = Kit.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].Reliable);
  EXPECT_TRUE(sent[1].Reliable);
  // Both arrive here (the link loses nothing); nothing is left in flight when the sites go.
  for (const auto& filter : {At2, At3})
    ASSERT_TRUE(WaitFor([&] { return filter->Log->SampleCount() == 2; }));
}

TEST_F(RemoteStreamServerTsan, CallsToOneClientRunOneAtATimeInOrder) {
  Admit();
  constexpr int CCount = 50;
  // 50 samples sent back to back must arrive in the order sent. Overlaps counts calls that run at
  // the same time inside a filter, so it must stay 0.
  for (int i = 0; i < CCount; ++i) Output->Receive(MakeTestSample("s", 100 + i, 101 + i, 0));
  for (const auto& filter : {At2, At3}) {
    ASSERT_TRUE(WaitFor([&] { return filter->Log->SampleCount() == CCount; }));
    const auto samples = filter->Log->Samples();
    for (int i = 0; i < CCount; ++i) EXPECT_EQ(samples[size_t(i)].SampleTime, 100 + i);
    EXPECT_EQ(filter->Overlaps, 0);
  }
}

TEST_F(RemoteStreamServerTsan, ASiteThatLeavesTakesItsClientsOutOfBothListsAndTheGroup) {
  Admit();
  Output->Receive(MakeTestSample("k", 20, 21, 1));
  // The group is the target of the first sample message sent after Admit.
  const auto group = Kit.Sent().at(0).Targets.at(0);
  ASSERT_TRUE(WaitFor([&] { return At3->Log->SampleCount() == 1; }));
  // Once site 3 leaves, only site 2's client stays in the group, and later samples reach only it.
  Kit.Leave(3);
  ASSERT_EQ(Members(group).size(), 1u);
  EXPECT_EQ(TKVXCommAddress::FromValue(Members(group)[0]).SiteId, 2);
  Output->Receive(MakeTestSample("after", 22, 23, 0));
  ASSERT_TRUE(WaitFor([&] { return At2->Log->SampleCount() == 2; }));
  EXPECT_EQ(At3->Log->SampleCount(), 1u);
  EXPECT_TRUE(Registered());
  // With both sites gone, the server has no registered client and the group is empty.
  Kit.Leave(2);
  EXPECT_FALSE(Registered());
  EXPECT_TRUE(Members(group).empty());
}

}  // namespace
}  // namespace kvx
