// Lines per second through the log dispatcher with the start-up sinks (ring and console, the
// console writing to /dev/null), on 1 and 8 threads, with and without colours. Each case runs
// three times after a warm-up; the median is compared, and the 8-thread/1-thread ratio of total
// throughput is printed at the end of the run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "KVXBenchMedians.h"
#include "foundation/logging/KVXLogDispatcherImpl.h"
#include "foundation/logging/KVXLoggerToConsole.h"
#include "foundation/logging/KVXMemLog.h"

namespace {

using namespace kvx;

class TBenchObject {
 public:
  virtual ~TBenchObject() = default;
};

struct TSetup {
  std::FILE* Null = std::fopen("/dev/null", "w");
  TKVXPtr<TKVXLogDispatcher> Dispatcher = MakeKVX<TKVXLogDispatcher>();
  TSetup() {
    Dispatcher->AddLogger(MakeKVX<TKVXMemLog>());
    Dispatcher->AddLogger(MakeKVX<TKVXLoggerToConsole>(Null));
  }
};

TSetup& Setup() {
  static TSetup s;
  return s;
}

void BM_DispatchLines(benchmark::State& state) {
  auto& s = Setup();
  if (state.thread_index() == 0) SetConsoleLogColors(state.range(0) != 0);
  const TBenchObject self;
  // Held for the run: the figure is the dispatcher's and the sinks', not the global lookup's.
  const TKVXPtr<IKVXLogging> logging(s.Dispatcher);
  int64_t n = 0;
  for (auto _ : state) {
    logging->LogInfo(&self, "participant %d joined the conference room %s", int(n), "Main hall");
    ++n;
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_DispatchLines)
    ->ArgName("colours")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->MinWarmUpTime(0.2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](kvx::bench::TMedianReporter& reporter) {
    for (const char* colours : {"0", "1"}) {
      double one = 0, eight = 0;
      for (const auto& [name, counters] : reporter.Counters) {
        if (name.find(std::string("colours:") + colours) == std::string::npos) continue;
        const double rate = reporter.Counter(name, "items_per_second");
        if (name.ends_with("/threads:1")) one = rate;
        if (name.ends_with("/threads:8")) eight = rate;
      }
      if (one > 0)
        std::printf("colours %s: 1 thread %.0f lines/s, 8 threads %.0f lines/s, ratio 8/1 = %.2f\n",
                    colours, one, eight, eight / one);
    }
  });
}
