/*
 * Exercises interface proxies between in-process sites joined by a test hub. Site 42 calls
 * services published on site 0, and the hub records each payload sent, so tests can inspect
 * reliability, priority and bytes. The tests cover reuse of a published callback, the one-shot
 * unreliable flag, and a target that vanishes while calls are queued. They also cover failures
 * that must allocate nothing, removal of proxies tied to a departed site, and multicast groups
 * whose timing a manual clock drives.
 */
#include "comm/remote/KVXInterfaceProxyServerImpl.h"

#include <gtest/gtest.h>

#include <latch>

#include "CommTestObjects.h"
#include "CommTestSites.h"
#include "KVXThreadsTestUtils.h"
#include "comm/remote/KVXInterfaceProxyClient.h"

namespace kvx {
namespace {

using test::THub;
using test::TSite;
using test::TTestCallback;
using test::TTestService;

// Members are initialized in declaration order, and that order matters: the sites need the hub,
// Publish needs Server and Service, and the proxy needs ServiceAddress.
struct InterfaceProxies : ::testing::Test {
  THub Hub;
  TSite& Server = Hub.AddSite(0);
  TSite& Client = Hub.AddSite(42);
  TKVXPtr<TTestService> Service = MakeKVX<TTestService>();
  TKVXCommAddress ServiceAddress = Server.Publish(Service, IKVXTestAllKinds::IID);
  TKVXPtr<IKVXTestAllKinds> Proxy = Client.ClientOf<IKVXTestAllKinds>(ServiceAddress);
  void TearDown() override { testing::DrainMainLoop(); }
};

TEST_F(InterfaceProxies, ACallbackPassedTwiceIsPublishedOnceAndAnswers) {
  const auto callback = MakeKVX<TTestCallback>();
  Proxy->Call(1, callback);
  Proxy->Call(2, callback);
  EXPECT_EQ(Service->Recorder.Calls(), (std::vector<std::string>{"Call(1)", "Call(2)"}));
  EXPECT_EQ(callback->Recorder.Calls(), (std::vector<std::string>{"Done(2)", "Done(3)"}));
  // Both blobs named one server: the second call reused the client made for the first.
  const auto sent = Hub.Sent();
  // Takes the last 25 bytes of a payload, the auto-proxy blob that names the callback's server.
  const auto blobOf = [](const TKVXBytes& p) { return TKVXBytes(p.end() - 25, p.end()); };
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(blobOf(sent[0].Payload), blobOf(sent[2].Payload));
  // Two lookups for the same object and interface give the same server, so no second publication
  // took place.
  EXPECT_EQ(Client.ServerList->GetByProxiedInterface(callback, IKVXTestCallback::IID, {}),
            Client.ServerList->GetByProxiedInterface(callback, IKVXTestCallback::IID, {}));
  // Published once per framework, whatever interface it is passed as.
  const auto server = Supports<IKVXInterfaceProxyCommServer>(
      Client.ServerList->GetByProxiedInterface(callback, IKVXNetworkLayerControl::IID, {}));
  ASSERT_TRUE(server);
  EXPECT_EQ(server->GetProxiedInterface(), callback);
  // The callback's server lives on site 42, the site that passed the callback.
  EXPECT_EQ(server->GetCommAddress().SiteId, 42);
}

TEST_F(InterfaceProxies, UnreliableIsOneShot) {
  Hub.ClearSent();
  // The flag covers only the next call: the first Ping goes out unreliable, the second goes out
  // reliable again, and both still reach the service.
  Supports<IKVXNetworkLayerControl>(Proxy)->NextCallIsUnreliable();
  Proxy->Ping();
  Proxy->Ping();
  const auto sent = Hub.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].Reliable);
  EXPECT_TRUE(sent[1].Reliable);
  EXPECT_EQ(sent[0].Priority, TKVXMsgPriority::mpHigh);  // the client's priority
  EXPECT_EQ(Service->Recorder.Calls().size(), 2u);
}

TEST_F(InterfaceProxies, AVanishedTargetLogsAndCallsNothing) {
  testing::TLogCapture log;
  // On the pool, so a call can wait behind one that holds the object's last use.
  TKVXPtr<TTestService> pooled = MakeKVX<TTestService>(TKVXCommReceiverType::rtInThread);
  std::latch entered(1), release(1);
  std::atomic<bool> first{true};
  // Only the first call blocks: it signals entered and then waits for release, so the second call
  // queues behind it.
  pooled->OnCall = [&](const std::string&) {
    if (first.exchange(false)) {
      entered.count_down();
      release.wait();
    }
  };
  const auto target =
      Client.ClientOf<IKVXTestAllKinds>(Server.Publish(pooled, IKVXTestAllKinds::IID));
  target->Text("first");
  entered.wait();
  target->Text("second");  // queued behind the first
  pooled = nullptr;        // only the running call holds the object now
  // When the first call returns, it holds the last reference, so the object is destroyed before
  // the queued second call is delivered; that delivery logs the debug line naming source site 42.
  release.count_down();
  ASSERT_TRUE(testing::WaitFor([&] { return log.Log->Contains("Msg not recvd"); }));
  EXPECT_TRUE(log.Log->Contains("D Msg not recvd, IKVXTestAllKinds vanished: 42."));
  target->Text("third");  // its address is free now: dropped without a word
}

TEST_F(InterfaceProxies, UnknownIdentitiesAndMissingManagersCreateNothing) {
  // Takes one address to learn where the generator stands before the failing calls.
  const TKVXCommAddress before = Client.Generator->GetUniqueAddress();
  try {
    Client.Clients->CreateProxyClient(KVX_GUID("{00000000-0000-0000-0000-0000000000CC}"),
                                      ServiceAddress, TKVXMsgPriority::mpNormal);
    ADD_FAILURE() << "created";
  } catch (const EKVXException& e) {
    EXPECT_STREQ(e.what(), "ccpc unknown interface={00000000-0000-0000-0000-0000000000CC}");
  }
  // No multicast address manager was set on the client site, so the creation aborts.
  EXPECT_THROW(
      Client.Clients->CreateMultiCastProxyClient(IKVXTestAllKinds::IID, TKVXMsgPriority::mpNormal),
      EAbort);  // "namcm"
  // No address was taken meanwhile.
  EXPECT_EQ(Client.Generator->GetUniqueAddress().ObjId, before.ObjId + 1);
}

TEST_F(InterfaceProxies, DependantsOfADepartedSiteAreRemoved) {
  const auto list = NewInterfaceList();
  const auto a = Client.ClientOf<IKVXTestAllKinds>(MakeCommAddress(5, 1));
  const auto b = Client.ClientOf<IKVXTestAllKinds>(MakeCommAddress(5, 2));
  const auto c = Client.ClientOf<IKVXTestAllKinds>(MakeCommAddress(6, 1));
  // Proxies a and b depend on site 5 and c on site 6; the plain service added next depends on no
  // site.
  for (const auto& x : {a, b, c}) list->Add(x);
  list->Add(MakeKVX<TTestService>());  // no site dependency
  RemoveSiteDependants(list, 5);
  // Only a and b are removed, and the survivors keep their order: c first, then the service.
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->Get(0), c);
  EXPECT_TRUE(Supports<IKVXCommSiteDependant>(c)->DependsOnSite(6));
  EXPECT_FALSE(IsCommSiteDependant(list->Get(1), 6));
}

struct MulticastProxiesTsan : ::testing::Test {
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  // Held through a unique_ptr, so TearDown can release Manager and then destroy the hub before
  // shutting down the scheduler the hub uses.
  std::unique_ptr<THub> Hub = std::make_unique<THub>(Scheduler);
  TSite& Server = Hub->AddSite(0);
  TSite& Sender = Hub->AddSite(42);
  TSite& Member = Hub->AddSite(7);
  TKVXPtr<TTestService> Service = MakeKVX<TTestService>();
  // Held here as the framework client holds it; the factory keeps it weakly.
  TKVXPtr<IKVXCommMulticastAddressManager> Manager =
      Sender.ClientOf<IKVXCommMulticastAddressManager>(MakeCommAddress(0, 120));
  void SetUp() override { Sender.Clients->SetMultiCastAddressManager(Manager); }
  void TearDown() override {
    Manager = nullptr;
    Hub.reset();
    Scheduler->Shutdown();
  }
  // Advances the manual clock and waits up to 5 s for the scheduler to run all that is now due, so
  // timed changes to the group happen at exact millisecond steps.
  void Step(uint32_t AMs) {
    Clock->Advance(AMs);
    ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::milliseconds(5000)));
  }
};

TEST_F(MulticastProxiesTsan, ANewMemberGetsCallsTwiceFor200MsThenOnce) {
  const auto group =
      Sender.Clients->CreateMultiCastProxyClient(IKVXTestAllKinds::IID, TKVXMsgPriority::mpNormal);
  const auto members = Supports<IKVXInterfaceProxyMultiCastCommClient>(group);
  const auto calls = Supports<IKVXTestAllKinds>(group);
  ASSERT_TRUE(members && calls);
  EXPECT_FALSE(Supports<IKVXInterfaceProxyCommClient>(group));  // its own interfaces only

  calls->Ping();  // an empty group sends nothing, and the flag is reset
  EXPECT_TRUE(Service->Recorder.Calls().empty());

  // The member publishes the service on site 7; at first each call reaches it both directly and
  // through the group, as the counts below show.
  members->AddProxyServerAddress(Member.Publish(Service, IKVXTestAllKinds::IID));
  calls->Text("early");
  EXPECT_EQ(Service->Recorder.Calls().size(), 2u);  // directly and through the group
  // At 199 ms the member still gets both copies, taking the count from 2 to 4. One more
  // millisecond reaches 200, after which each call arrives once, taking the count from 4 to 5.
  Step(199);
  calls->Text("still");
  EXPECT_EQ(Service->Recorder.Calls().size(), 4u);
  Step(1);
  calls->Text("late");
  EXPECT_EQ(Service->Recorder.Calls().size(), 5u);
  EXPECT_TRUE(Supports<IKVXCommSiteDependant>(group)->DependsOnSite(7));

  // Removing site 7 drops its member, so later calls reach nobody and the group no longer depends
  // on that site.
  members->RemoveAll(7);
  calls->Text("gone");
  EXPECT_EQ(Service->Recorder.Calls().size(), 5u);
  EXPECT_FALSE(Supports<IKVXCommSiteDependant>(group)->DependsOnSite(7));
}

TEST_F(MulticastProxiesTsan, GroupAddressesStayInsideTheirBand) {
  // A site id whose band would pass the 32-bit range refuses the client.
  TSite& far = Hub->AddSite(107374);
  const auto manager = far.ClientOf<IKVXCommMulticastAddressManager>(MakeCommAddress(0, 120));
  far.Clients->SetMultiCastAddressManager(manager);
  EXPECT_THROW(
      far.Clients->CreateMultiCastProxyClient(IKVXTestAllKinds::IID, TKVXMsgPriority::mpNormal),
      EKVXException);
}

}  // namespace
}  // namespace kvx
