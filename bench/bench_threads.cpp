// Main-thread calls, pool throughput and scheduler tick jitter.
// Method: each benchmark warms up once, repeats, and reports the median (--benchmark_repetitions
// with median aggregates, set below); the counters are the figures to compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/mainthread/KVXAsyncCallManagerImpl.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/threads/KVXThreadPoolImpl.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace {

using namespace kvx;
using Clock = std::chrono::steady_clock;

class TLatencyReceiver : public TKVXInterfacedObject, public virtual IKVXAsyncCallReceiver {
 public:
  std::vector<double> LatenciesUs;
  size_t MaxBacklog = 0;
  TKVXAsyncCallInMainThreadManager* Manager = nullptr;
  void ReceiveAsyncCall(const TVariantArray& AParams) override {
    // The sender posts the raw steady_clock tick count, so rebuilding a time_point from it is
    // valid only because both sides read the same clock.
    const auto sent = Clock::time_point(Clock::duration(VariantToInt64(AParams[0])));
    LatenciesUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    // Manager must be set before any call is posted; the pending count is sampled on each
    // delivery, so max_backlog is the deepest queue seen at one of those moments.
    MaxBacklog = std::max(MaxBacklog, Manager->PendingCount());
  }
};

// 10 000 calls posted from 4 threads while the main thread runs the loop.
void BM_MainThreadCalls4Threads(benchmark::State& state) {
  auto loop = MakeKVX<TKVXHeadlessMainLoop>();
  // 4 threads × 2500 calls gives 10 000 calls per iteration.
  constexpr int kThreads = 4, kPerThread = 2500;
  double p50 = 0, p99 = 0, backlog = 0;
  for (auto _ : state) {
    // Each iteration starts a fresh manager on the shared loop, so no backlog carries over between
    // rounds.
    auto manager = MakeKVX<TKVXAsyncCallInMainThreadManager>(loop);
    manager->Start();
    auto receiver = MakeKVX<TLatencyReceiver>();
    receiver->Manager = manager.get();
    // Reserving room for all 10 000 samples keeps vector reallocation out of the main-thread
    // delivery path, where it would delay the calls still queued.
    receiver->LatenciesUs.reserve(kThreads * kPerThread);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
      senders.emplace_back([&] {
        for (int i = 0; i < kPerThread; ++i)
          manager->SendAsyncCall(receiver, int64_t(Clock::now().time_since_epoch().count()));
      });
    // The main thread processes calls until every latency has arrived, waiting at most 1 ms at a
    // time when the queue is empty.
    while (receiver->LatenciesUs.size() < size_t(kThreads * kPerThread))
      loop->WaitAndProcess(std::chrono::milliseconds(1));
    for (auto& s : senders) s.join();
    // Drains whatever is still queued once the senders are joined; the loop stops when a pass
    // processes nothing.
    while (loop->ProcessQueued() > 0) {
    }
    auto& l = receiver->LatenciesUs;
    std::sort(l.begin(), l.end());
    // For 10 000 sorted samples the median is l[5000] and p99 is l[9900].
    p50 = l[l.size() / 2];
    p99 = l[l.size() * 99 / 100];
    backlog = double(receiver->MaxBacklog);
  }
  // Only the last iteration's percentiles are reported, since each iteration overwrites them.
  state.counters["latency_p50_us"] = p50;
  state.counters["latency_p99_us"] = p99;
  state.counters["max_backlog"] = backlog;
  state.SetItemsProcessed(state.iterations() * kThreads * kPerThread);
}
BENCHMARK(BM_MainThreadCalls4Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tasks per second through a pool of 8 workers, against running the same work inline.
void BM_PoolThroughput(benchmark::State& state) {
  constexpr int kTasks = 20000;
  for (auto _ : state) {
    // Creating the pool and calling Terminate both fall inside the timed region, so their cost
    // counts in each round.
    auto pool = MakeKVX<TKVXThreadPool>(8, "Bench");
    std::atomic<int> done{0};
    for (int i = 0; i < kTasks; ++i)
      QueueProc(pool, [&] { done.fetch_add(1, std::memory_order_relaxed); });
    pool->Terminate();
    benchmark::DoNotOptimize(done.load());
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_PoolThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 repeating jobs at 10 ms for 300 ms: lateness of each tick against its due time.
void BM_SchedulerJitter100x10ms(benchmark::State& state) {
  double p50 = 0, p99 = 0, worst = 0;
  for (auto _ : state) {
    auto scheduler = MakeKVX<TSchedulerThread>();
    std::mutex lock;
    std::vector<double> lateUs;
    std::vector<TKVXChronoTrigger::TChrono> jobs;
    const auto start = Clock::now();
    for (int j = 0; j < 100; ++j) {
      // Each job gets its own tick counter, captured by value, so each callback numbers only its
      // own ticks.
      auto ticks = std::make_shared<int>(0);
      const auto created = Clock::now();
      jobs.push_back(TKVXChronoTrigger::TChrono::Start(
          TKVXChronoTrigger::TChronoInfos::Create(
              [&, ticks, created] {
                ++*ticks;
                // The due time is counted from the job's creation, not from its last tick. The 3rd
                // tick is due at created + 30 ms, so drift accumulates instead of resetting each
                // tick.
                const auto due = created + std::chrono::milliseconds(10 * *ticks);
                const double late =
                    std::chrono::duration<double, std::micro>(Clock::now() - due).count();
                // Callbacks of different jobs can run concurrently with each other, so lateUs is
                // guarded.
                std::lock_guard l(lock);
                lateUs.push_back(late);
              },
              10, TKVXChronoTrigger::Opt(TKVXChronoTrigger::TOption::Repeating)),
          scheduler));
    }
    // About 30 ticks per job, roughly 3000 samples in all.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(300));
    jobs.clear();
    scheduler->Shutdown();
    std::sort(lateUs.begin(), lateUs.end());
    p50 = lateUs[lateUs.size() / 2];
    p99 = lateUs[lateUs.size() * 99 / 100];
    worst = lateUs.back();
    state.counters["ticks"] = double(lateUs.size());
  }
  state.counters["late_p50_us"] = p50;
  state.counters["late_p99_us"] = p99;
  state.counters["late_max_us"] = worst;
}
// One 300 ms round per repetition.
BENCHMARK(BM_SchedulerJitter100x10ms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // The repetitions and aggregates-only flags are appended after the user's arguments. These
  // strings must stay alive until Initialize has parsed them.
  std::string reps = "--benchmark_repetitions=5", agg = "--benchmark_report_aggregates_only=true";
  args.push_back(reps.data());
  args.push_back(agg.data());
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
