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
      if (r.aggregate_name == "median") Times[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> Times;  // by function name, in the benchmark's time unit
};

}  // namespace kvx::bench
