// Object model micro-benchmarks.
#include <benchmark/benchmark.h>

#include "foundation/KVXInterface.h"

namespace {

class TPlain : public kvx::TKVXInterfacedObject {};

void BM_MakeAndRelease(benchmark::State& state) {
  for (auto _ : state) {
    auto p = kvx::MakeKVX<TPlain>();
    benchmark::DoNotOptimize(p.get());
  }
}
BENCHMARK(BM_MakeAndRelease)->Threads(1)->Threads(8);

}  // namespace

BENCHMARK_MAIN();
