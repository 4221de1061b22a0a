#pragma once
// A console reporter that keeps the median real time of each benchmark function, so that a
// program can print the comparison figure after the run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kvx::bench {

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.aggregate_name == "median") {
        Times[r.run_name.function_name] = r.GetAdjustedRealTime();
        CpuTimes[r.run_name.function_name] = r.GetAdjustedCPUTime();
      }
  }
  // By function name, in the benchmark's time unit.
  std::map<std::string, double> Times;
  std::map<std::string, double> CpuTimes;
};

// Runs the program's benchmarks with 5 repetitions, reporting medians through AReporter.
inline void RunWithMedians(int argc, char** argv, TRatioReporter& AReporter) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=5", agg = "--benchmark_report_aggregates_only=true";
  args.push_back(reps.data());
  args.push_back(agg.data());
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks(&AReporter);
}

}  // namespace kvx::bench
