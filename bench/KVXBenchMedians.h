#pragma once
// A console reporter that also keeps each benchmark's median throughput, so a program can print
// its comparison figures (a routine's MB/s over memcpy's) in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kvx::bench {

class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.aggregate_name != "median") continue;
      const auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end())
        FMedians[r.run_name.function_name + "/" + r.run_name.args] = it->second;
    }
  }
  // Medians by "function/arguments" (the repetition and warm-up parts left out).
  const std::map<std::string, double>& Medians() const { return FMedians; }

  void PrintHeader() const {
    std::printf("\n%-28s %12s %12s %8s\n", "median", "MB/s", "memcpy MB/s", "ratio");
  }
  // One line: AName's median beside ABase's and their ratio; nothing when either is missing.
  void PrintRatio(const std::string& AName, const std::string& ABase) const {
    const auto a = FMedians.find(AName), b = FMedians.find(ABase);
    if (a == FMedians.end() || b == FMedians.end()) return;
    std::printf("%-28s %12.0f %12.0f %8.3f\n", AName.c_str(), a->second / 1e6, b->second / 1e6,
                a->second / b->second);
  }

 private:
  std::map<std::string, double> FMedians;
};

}  // namespace kvx::bench
