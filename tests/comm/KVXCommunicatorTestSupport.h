#pragma once
// What the client communicator's tests share: a process context handed to context-aware objects,
// a proxy settings cache that counts its clearings, the framework factory of the meeting wiring
// (a framework client without dependant), and the owner's events as one list (main thread).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "CommTestObjects.h"
#include "KVXTestProxyCache.h"
#include "KVXThreadsTestUtils.h"
#include "comm/KVXClientCommunicatorImpl.h"
#include "comm/remote/KVXCommFrameworkImpl.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/di/KVXIoC.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx::test {

class TTestFrameworkFactory : public TKVXInterfacedObject, public virtual IKVXCommFrameworkFactory {
 public:
  TTestFrameworkFactory(TKVXPtr<IKVXApplicationContext> AContext,
                        TKVXPtr<TSchedulerThread> AScheduler)
      : FContext(std::move(AContext)), FScheduler(std::move(AScheduler)) {}
  TKVXPtr<IKVXCommFramework> CreateCommFramework(
      const TKVXPtr<IKVXCommGateway>& AGateway) override {
    return MakeKVX<TKVXCommFrameworkClient>(FContext, nullptr, AGateway, FScheduler);
  }

 private:
  const TKVXPtr<IKVXApplicationContext> FContext;
  const TKVXPtr<TSchedulerThread> FScheduler;
};

// A context for every context-aware object built during the test, a cache under
// "proxySettingsCache", and the communicator's events. Ends with the connection's call manager
// running again, as the other tests of the binary expect it.
class TCommunicatorFixture {
 public:
  TCommunicatorFixture() {
    RegisterTestRightsFactory();
    Context->AddContextObject("proxySettingsCache", Cache);
  }
  ~TCommunicatorFixture() {
    for (auto& c : Communicators) c->Finalize();
    Communicators.clear();
    testing::DrainMainLoop();
    Supports<IKVXAsyncCallManager>(GetAsyncCallSender())->Start();
    GetIoCManager()->RemoveDependencyInjecter(Injecter);
    Scheduler->Shutdown();
  }

  TKVXPtr<TKVXClientCommunicator> NewCommunicator(TKVXNetworkLayer ALayer) {
    auto c = MakeKVX<TKVXClientCommunicator>(
        ALayer, MakeKVX<TTestFrameworkFactory>(Context, Scheduler), Scheduler);
    c->SetOnConnected([this](IKVXInterface*) { Add("Connected"); });
    c->SetOnConnectRejected([this](int32_t ACode) { Add("Rejected " + std::to_string(ACode)); });
    c->SetOnDisconnected([this](const std::string& AReason) { Add("Disconnected " + AReason); });
    c->SetOnConnectionError([this](IKVXInterface*) { Add("ConnectionError"); });
    Communicators.push_back(c);
    return c;
  }
  // Runs the main loop until ACount events arrived.
  bool WaitEvents(size_t ACount, std::chrono::milliseconds ATimeout = std::chrono::seconds(20)) {
    return testing::PumpUntil([&] { return Events.size() >= ACount; }, ATimeout);
  }
  std::string ContextText(const char* AName) {
    auto boxed = Supports<IKVXString>(Context->GetContextObjectIntf(AName));
    return boxed ? boxed->GetValue() : std::string("<none>");
  }

  TKVXPtr<IKVXDependencyInjecter> Injecter =
      NewApplicationContextInjecter(TKVXProgramKind::pkClient);
  TKVXPtr<IKVXApplicationContext> Context =
      Supports<IKVXApplicationContextAware>(Injecter)->GetApplicationContext();
  TKVXPtr<TCountingProxyCache> Cache = MakeKVX<TCountingProxyCache>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>();
  std::vector<TKVXPtr<TKVXClientCommunicator>> Communicators;
  std::vector<std::string> Events;  // main thread

 private:
  void Add(std::string AEvent) {
    EXPECT_TRUE(IsMainThread()) << AEvent;
    Events.push_back(std::move(AEvent));
  }
};

}  // namespace kvx::test
