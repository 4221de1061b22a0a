#pragma once
// The machine's processor usage, from the first line of /proc/stat: busy share of the time that
// passed between two samples, idle time being idle + iowait. Any thread.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace kvx {

struct TKVXCPUTimes {
  uint64_t Total = 0;  // user, nice, system, idle, iowait, irq, softirq, steal
  uint64_t Idle = 0;   // idle + iowait
};

// The aggregate "cpu" line at the start of AText (the file's content); empty when it is missing,
// has fewer than four counters, or a counter does not fit.
std::optional<TKVXCPUTimes> ParseProcStatCPULine(std::string_view AText);

// Usage in whole percent since the previous sample (since boot for the first). A file that
// cannot be read or parsed, a counter going back, or no time passed keeps the last value.
class TKVXCPUUsageSampler {
 public:
  explicit TKVXCPUUsageSampler(std::filesystem::path AStatPath = "/proc/stat");
  int Sample();

 private:
  const std::filesystem::path FStatPath;
  std::mutex FLock;
  TKVXCPUTimes FPrevious;
  int FLast = 0;
};

// Samples the process-wide sampler and stores the result in the process-wide value.
void SampleGlobalCPUUsage();
// The process-wide value, read atomically (media filters read it on their own threads).
double GetTotalCPUUsage();
// Which file the process-wide sampler reads from now on (tests); the history starts afresh.
void SetGlobalCPUStatPath(const std::filesystem::path& AStatPath);

}  // namespace kvx
