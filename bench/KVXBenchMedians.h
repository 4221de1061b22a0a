#pragma once
// A console reporter that also keeps each case's median: its real and CPU time (in the case's
// unit) and its counters (bytes_per_second, items_per_second, ...), by "function/args" (with
// "/threads:N" when the case names its threads), for the comparison a benchmark prints after its
// run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace kvx::bench {

class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& ARuns) override {
    ConsoleReporter::ReportRuns(ARuns);
    for (const auto& run : ARuns) {
      if (run.aggregate_name != "median") continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (!run.run_name.threads.empty()) name += "/" + run.run_name.threads;
      Times[name] = run.GetAdjustedRealTime();
      CpuTimes[name] = run.GetAdjustedCPUTime();
      for (const auto& [counter, value] : run.counters) Counters[name][counter] = value.value;
    }
  }
  // The median's counter, 0 when the case did not run.
  double Counter(const std::string& ACase, const std::string& ACounter) const {
    const auto run = Counters.find(ACase);
    if (run == Counters.end()) return 0;
    const auto counter = run->second.find(ACounter);
    return counter == run->second.end() ? 0 : counter->second;
  }
  std::map<std::string, double> Times;
  std::map<std::string, double> CpuTimes;
  std::map<std::string, std::map<std::string, double>> Counters;
};

// "name  MB/s  base MB/s  ratio" of two cases' median throughput (bytes_per_second); nothing when
// either did not run.
inline void PrintThroughputRatio(TMedianReporter& AReporter, const std::string& ACase,
                                 const std::string& ABase) {
  const double a = AReporter.Counter(ACase, "bytes_per_second");
  const double b = AReporter.Counter(ABase, "bytes_per_second");
  if (a > 0 && b > 0)
    std::printf("%-28s %12.0f %12.0f %8.3f\n", ACase.c_str(), a / 1e6, b / 1e6, a / b);
}

// Runs the registered benchmarks with the median reporter, then hands the medians to APrint for
// the comparison figure.
template <class TPrint>
int RunWithMedians(int argc, char** argv, TPrint APrint) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if constexpr (std::is_invocable_v<TPrint, TMedianReporter&>)
    APrint(reporter);
  else
    APrint(reporter.Times);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kvx::bench
