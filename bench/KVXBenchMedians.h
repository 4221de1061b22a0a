#pragma once
// A console reporter that also keeps each benchmark's median real time, so a program can print
// the comparison figure of its cases after the run.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace kvx::bench {

class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.aggregate_name == "median")
        Times[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
            r.GetAdjustedRealTime();
  }
  // Keyed by the run name without the aggregate ("BM_Foo", "BM_Foo/30").
  std::map<std::string, double> Times;
};

// Runs the registered benchmarks with the median reporter, then hands the medians to APrint for
// the comparison figure.
template <class TPrint>
int RunWithMedians(int argc, char** argv, TPrint APrint) {
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  APrint(reporter.Times);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kvx::bench
