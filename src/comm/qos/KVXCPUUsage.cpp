/*
 * Reads the aggregate counters from the first line of a stat file and turns two successive
 * readings into a whole busy percentage. TKVXCPUUsageSampler keeps the previous counters and the
 * last result under its own lock. The process-wide sampler sits behind a separate mutex and writes
 * its result to an atomic integer, which GetTotalCPUUsage reads without locking.
 * SetGlobalCPUStatPath swaps in a new sampler, so history restarts and the stored value is 0 until
 * the next sample.
 */
#include "comm/qos/KVXCPUUsage.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace kvx {

namespace {

// Only this many bytes of the file are read, so the aggregate line must fit within them.
constexpr size_t CMaxLineLength = 4096;
constexpr int CCountedFields = 8;  // guest times are already part of user and nice

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct TGlobalSampler {
  std::mutex Lock;
  std::unique_ptr<TKVXCPUUsageSampler> Sampler = std::make_unique<TKVXCPUUsageSampler>();
};

TGlobalSampler& GlobalSampler() {
  static TGlobalSampler sampler;
  return sampler;
}

std::atomic<int>& GlobalUsage() {
  static std::atomic<int> usage{0};
  return usage;
}

}  // namespace

std::optional<TKVXCPUTimes> ParseProcStatCPULine(std::string_view AText) {
  // Only the first line counts; per-core lines that follow are cut off here.
  AText = AText.substr(0, AText.find('\n'));
  // A blank must follow "cpu", which rejects per-core lines such as "cpu0".
  if (AText.size() < 4 || AText.substr(0, 3) != "cpu" || !IsBlank(AText[3])) return std::nullopt;
  uint64_t fields[CCountedFields] = {};
  int count = 0;
  const char* p = AText.data() + 3;
  const char* const end = AText.data() + AText.size();
  while (count < CCountedFields) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    const auto [next, error] = std::from_chars(p, end, fields[count]);
    // A counter that is not a number, that is out of range, or that has text stuck to it rejects
    // the whole line.
    if (error != std::errc() || (next < end && !IsBlank(*next))) return std::nullopt;
    p = next;
    ++count;
  }
  // With fewer than four counters the idle counter is missing; counters that were not read stay 0
  // in the sum below.
  if (count < 4) return std::nullopt;
  TKVXCPUTimes times;
  for (const uint64_t f : fields)
    if (__builtin_add_overflow(times.Total, f, &times.Total)) return std::nullopt;
  times.Idle = fields[3] + fields[4];  // both are part of Total, which did not overflow
  return times;
}

TKVXCPUUsageSampler::TKVXCPUUsageSampler(std::filesystem::path AStatPath)
    : FStatPath(std::move(AStatPath)) {}

int TKVXCPUUsageSampler::Sample() {
  std::string line;
  {
    std::ifstream file(FStatPath);
    line.resize(CMaxLineLength);
    file.read(line.data(), std::streamsize(line.size()));
    line.resize(size_t(file.gcount()));
  }
  std::lock_guard lock(FLock);
  const auto now = ParseProcStatCPULine(line);
  // A failed read or parse leaves both the baseline and the result untouched.
  if (!now) return FLast;
  const TKVXCPUTimes previous = FPrevious;
  // The baseline moves even when the checks below fail, so after a counter reset the next sample
  // measures from the new values.
  FPrevious = *now;
  if (now->Total < previous.Total || now->Idle < previous.Idle) return FLast;
  const uint64_t total = now->Total - previous.Total;
  const uint64_t idle = now->Idle - previous.Idle;
  if (total == 0 || idle > total) return FLast;
  // Example: total grew by 400 and idle by 100, giving round(100 * 300 / 400) = 75. On the first
  // call the baseline is all zeros, so the result covers the time since boot.
  FLast = int(std::lround(100.0 * double(total - idle) / double(total)));
  return FLast;
}

void SampleGlobalCPUUsage() {
  auto& global = GlobalSampler();
  std::lock_guard lock(global.Lock);
  // The global lock orders this call against SetGlobalCPUStatPath.
  GlobalUsage().store(global.Sampler->Sample(), std::memory_order_relaxed);
}

double GetTotalCPUUsage() { return GlobalUsage().load(std::memory_order_relaxed); }

void SetGlobalCPUStatPath(const std::filesystem::path& AStatPath) {
  auto& global = GlobalSampler();
  std::lock_guard lock(global.Lock);
  global.Sampler = std::make_unique<TKVXCPUUsageSampler>(AStatPath);
  GlobalUsage().store(0, std::memory_order_relaxed);
}

}  // namespace kvx
