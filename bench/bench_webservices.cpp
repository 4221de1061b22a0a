// The asynchronous web-service path against the bare hand-over it is built on.
// Method: 10,000 no-op operations of one service are started on a 4-thread "Webservice" pool
// and the main thread runs its loop until every observer got its result (operation, helper
// lock, client from a factory, clone, main-thread call, observer); beside it, 10,000 bare pool
// tasks each post one main-thread call to a counting receiver. Each benchmark warms up once and
// repeats 5 times; medians are reported and their ratio (bare / operations) printed; goal >= 0.5.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "KVXBenchMedians.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/object/KVXObserverIntf.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadPool.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/async/KVXAsyncWebServiceManagerHelperImpl.h"
#include "webservices/async/KVXClosureAsyncWSCall.h"

namespace {

using namespace kvx;
constexpr int KCalls = 10000;

class TClient : public TKVXInterfacedObject, public virtual IKVXWebService {
 public:
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return nullptr; }
};

class TFactory : public TKVXInterfacedObject, public virtual IKVXWebServiceFactory {
 public:
  TKVXPtr<IKVXWebService> CreateWebService(const std::string&, const TKVXSecureString&,
                                           const std::string&, const std::string&,
                                           const std::string&) override {
    return MakeKVX<TClient>();
  }
};

class TNoCache : public TKVXInterfacedObject, public virtual IKVXProxySettingsCache {
 public:
  void Clear() override {}
  void Add(const std::string&, const TKVXPtr<IKVXProxySettings>&) override {}
  void Remove(const std::string&) override {}
};

class TCounter : public TKVXInterfacedObject,
                 public virtual IKVXObserver,
                 public virtual IKVXAsyncCallReceiver {
 public:
  void Update(const TKVXPtr<IKVXInterface>&) override { ++Count; }
  void ReceiveAsyncCall(const TVariantArray&) override { ++Count; }
  int Count = 0;  // main thread
};

void RunLoopUntil(const TKVXPtr<TCounter>& ACounter) {
  auto loop = GlobalHeadlessMainLoop();
  while (ACounter->Count < KCalls) loop->WaitAndProcess(std::chrono::milliseconds(1));
}

TKVXPtr<IKVXThreadPool> Pool() {
  static TKVXPtr<IKVXThreadPool> pool = NewThreadPool("Webservice", 4);
  return pool;
}

void BM_AsyncOperations(benchmark::State& state) {
  auto helper = MakeKVX<TKVXAsyncWebServiceManagerHelperImpl>(
      NewWebServiceErrorFactory(), MakeKVX<TFactory>(), MakeKVX<TNoCache>(),
      GetMainAsyncCallSender());
  auto operations = MakeKVX<TKVXAsyncServiceOperationFactory>(
      TKVXPtr<IKVXAsyncWebServiceManagerHelper>(helper), Pool());
  auto command = MakeAsyncWSCall([](auto&, auto&) {});
  for (auto _ : state) {
    auto counter = MakeKVX<TCounter>();
    for (int i = 0; i < KCalls; ++i)
      operations->CreateOperation(command)->Start(TKVXPtr<IKVXObserver>(counter));
    RunLoopUntil(counter);
  }
}
BENCHMARK(BM_AsyncOperations)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BarePoolTasks(benchmark::State& state) {
  auto sender = GetMainAsyncCallSender();
  for (auto _ : state) {
    auto counter = MakeKVX<TCounter>();
    TKVXPtr<IKVXAsyncCallReceiver> receiver(counter);
    for (int i = 0; i < KCalls; ++i)
      QueueProc(Pool(), [sender, receiver] { sender->SendAsyncCall(receiver, TVariantArray{}); });
    RunLoopUntil(counter);
  }
}
BENCHMARK(BM_BarePoolTasks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  MarkMainThread();
  InitializeAsyncCallManagers();
  const int rc = kvx::bench::RunWithMedians(argc, argv, [](std::map<std::string, double>& times) {
    const double ops = times["BM_AsyncOperations"], bare = times["BM_BarePoolTasks"];
    if (ops > 0 && bare > 0)
      std::printf(
          "10,000 calls to the observer: operations %.2f ms, bare pool tasks %.2f ms, "
          "ratio bare/operations = %.2f (goal >= 0.5)\n",
          ops, bare, bare / ops);
  });
  Supports<IKVXThreadPoolTerminator>(Pool())->Terminate();
  FinalizeAsyncCallManagers();
  return rc;
}
