/*
 * Tests TMediaKit. The server registry tells listeners registered from any site about each
 * registration and withdrawal, and it replays existing services to late listeners until replay is
 * switched off. The kit also fills each site's user list with every participant and lets a test
 * set the CPU value. TServiceListener records events as "+Kind Name" or "-Kind" under a lock,
 * because calls reach it from other threads.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "KVXMediaTestKit.h"
#include "KVXThreadsTestUtils.h"
#include "comm/qos/KVXCPUUsage.h"

namespace kvx {
namespace {

using test::TMediaKit;
using testing::WaitFor;

// Records the registry's announcements, as another site's listener would.
class TServiceListener : public TKVXRemotableObject,
                         public virtual IKVXCommServiceRegistryChangeAware {
 public:
  void ServiceRegistered(int64_t, const std::string& AKind,
                         const TKVXPtr<IKVXProperties>& AProperties) override {
    Add("+" + AKind + " " + VariantToText(AProperties->GetParam("Name")));
  }
  void ServiceUnregistered(int64_t, const std::string& AKind,
                           const TKVXPtr<IKVXProperties>&) override {
    Add("-" + AKind);
  }
  // Returns a copy taken under the lock, so WaitFor can poll while other threads add events.
  std::vector<std::string> Events() {
    std::lock_guard lock(FLock);
    return FEvents;
  }

 private:
  void Add(std::string AEvent) {
    std::lock_guard lock(FLock);
    FEvents.push_back(std::move(AEvent));
  }
  std::mutex FLock;
  std::vector<std::string> FEvents;
};

using TStrings = std::vector<std::string>;

TEST(MediaTestKitTsan, TheRegistryTellsEveryListenerAndReplaysWhenAsked) {
  TMediaKit kit;
  auto& one = kit.AddSite(1);
  auto& two = kit.AddSite(2);
  auto& three = kit.AddSite(3);
  const auto early = MakeKVX<TServiceListener>();
  two.Registry->RegisterChangeListener(early);  // site 0 runs its calls as they arrive
  one.Registry->RegisterService(MakeCommAddress(1, 9).Value(), "OuputFilterService",
                                NewProperties().Put("Name", "a"));
  // Registration crosses sites, so the test waits for the event instead of checking at once.
  ASSERT_TRUE(WaitFor([&] { return early->Events() == TStrings{"+OuputFilterService a"}; }));

  const auto late = MakeKVX<TServiceListener>();
  three.Registry->RegisterChangeListener(late);
  // Registered after the service, this listener still hears it through replay.
  ASSERT_TRUE(WaitFor([&] { return late->Events() == TStrings{"+OuputFilterService a"}; }));
  // With replay off, the listener added next hears nothing of the service already present and gets
  // only the withdrawal.
  kit.Registry->SetReplayToLateListeners(false);
  const auto later = MakeKVX<TServiceListener>();
  three.Registry->RegisterChangeListener(later);

  one.Registry->UnregisterService(MakeCommAddress(1, 9).Value(), "OuputFilterService");
  for (const auto& listener : {early, late})
    ASSERT_TRUE(WaitFor([&] { return listener->Events().size() == 2; }));
  EXPECT_EQ(early->Events().back(), "-OuputFilterService");
  ASSERT_TRUE(WaitFor([&] { return later->Events() == TStrings{"-OuputFilterService"}; }));
}

TEST(MediaTestKit, ParticipantsAndTheCPUValueAreTheTestsToSet) {
  TMediaKit kit;
  auto& one = kit.AddSite(1, "ann");
  kit.AddSite(2, "bob");
  EXPECT_TRUE(one.Users->IsUserConnected("bob"));
  ASSERT_TRUE(one.Users->FindUserBySessionID(1));
  // Site 1 sees bob, from site 2, as connected, and its own session 1 is the entry marked local.
  EXPECT_TRUE(one.Users->FindUserBySessionID(1)->GetLocalUser());
  kit.Leave(2);
  // After site 2 leaves, the other sites' lists drop it.
  EXPECT_FALSE(one.Users->IsUserConnected("bob"));
  EXPECT_TRUE(one.Bus);
  kit.SetCPUUsage(37);
  // SetCPUUsage writes a stat sample and takes it at once, so the total reads back exactly 37,
  // then 90.
  EXPECT_EQ(GetTotalCPUUsage(), 37.0);
  kit.SetCPUUsage(90);
  EXPECT_EQ(GetTotalCPUUsage(), 90.0);
}

}  // namespace
}  // namespace kvx
