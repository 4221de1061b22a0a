// Object model micro-benchmarks. Method: Google Benchmark with warm-up and 5 repetitions,
// reporting the median; the weak-reference cases run at 1 and 8 threads so the per-thread time at
// 8 threads compares directly with the single-thread figure printed in the same run.
#include <benchmark/benchmark.h>

#include "foundation/containers/KVXPropertiesImpl.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/object/KVXWeakRefImpl.h"

namespace {

class TPlain : public kvx::TKVXInterfacedObject {};
class TWeakTarget : public kvx::TKVXWeakInterfacedObject {};

void BM_MakeAndRelease(benchmark::State& state) {
  for (auto _ : state) {
    auto p = kvx::MakeKVX<TPlain>();
    benchmark::DoNotOptimize(p.get());
  }
}
BENCHMARK(BM_MakeAndRelease)->Threads(1)->Threads(8);

// One object per thread: make its weak reference, resolve it, drop the object (which clears the
// reference and frees the object).
void BM_WeakRefMakeResolveRelease(benchmark::State& state) {
  for (auto _ : state) {
    auto obj = kvx::MakeKVX<TWeakTarget>();
    auto wr = kvx::MakeWeakRef(obj);
    auto resolved = wr->Get();
    benchmark::DoNotOptimize(resolved.get());
    resolved = nullptr;
    obj = nullptr;
    benchmark::DoNotOptimize(wr->Get().get());
  }
  state.SetItemsProcessed(state.iterations());  // items_per_second sums over the threads
}
BENCHMARK(BM_WeakRefMakeResolveRelease)->Threads(1)->Threads(8)->UseRealTime();

// Resolving the weak reference of one long-lived object per thread.
void BM_WeakRefResolve(benchmark::State& state) {
  auto obj = kvx::MakeKVX<TWeakTarget>();
  auto wr = kvx::MakeWeakRef(obj);
  for (auto _ : state) benchmark::DoNotOptimize(wr->Get().get());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WeakRefResolve)->Threads(1)->Threads(8)->UseRealTime();

void BM_PropertiesSerializeUnserialize20(benchmark::State& state) {
  auto bag = kvx::MakeKVX<kvx::TKVXProperties>();
  for (int i = 0; i < 20; ++i) {
    if (i % 2)
      bag->SetParam("param" + std::to_string(i), int64_t(i) * 1000);
    else
      bag->SetParam("param" + std::to_string(i), std::string("value-") + std::to_string(i));
  }
  for (auto _ : state) {
    auto copy = kvx::MakeKVX<kvx::TKVXProperties>();
    copy->Unserialize(bag->Serialize());
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_PropertiesSerializeUnserialize20);

}  // namespace

BENCHMARK_MAIN();
