/*
 * Maps a layer's pixel count to the level at which it is dropped, and a level to its translated
 * text. It also runs the limit state machine. HandleCpuResults records each usage, recomputes a
 * 3-sample and a 20-sample mean, and counts both timers down by one sample. Decide then moves the
 * level by at most one step. Limiters hear about a level only when it changes, and they are called
 * from a snapshot, outside the list lock.
 */
#include "comm/qos/KVXCPUUsageManagerImpl.h"

#include <algorithm>
#include <numeric>

#include "comm/qos/KVXListSnapshot.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"

namespace kvx {

// The bounds are strict from above, so a layer of exactly 921600 pixels gets cuLimitABit and one
// of exactly 19200 gets cuLimitALot.
KVXCPUUsageLimit VideoPixelCountToLevel(int64_t APixels) {
  if (APixels > 921600) return KVXCPUUsageLimit::cuNoLimit;
  if (APixels > 307200) return KVXCPUUsageLimit::cuLimitABit;
  if (APixels > 76800) return KVXCPUUsageLimit::cuLimitABitMore;
  if (APixels <= 19200) return KVXCPUUsageLimit::cuLimitALot;
  return KVXCPUUsageLimit::cuLimitQuiteALot;
}

std::string VideoLimitToText(uint8_t ALevel) {
  static constexpr std::string_view ids[] = {"RSQoSDescLimitAuto", "RSQoSDescLimitABit",
                                             "RSQoSDescLimitABitMore", "RSQoSDescLimitQuiteALot",
                                             "RSQoSDescLimitALot"};
  // The level indexes the id table directly; any value above cuLimitALot yields an empty string.
  return ALevel <= static_cast<uint8_t>(KVXCPUUsageLimit::cuLimitALot) ? GetRSText(ids[ALevel])
                                                                       : std::string();
}

TKVXCPUUsageManager::TKVXCPUUsageManager() : FCPUUsageLimiterList(NewInterfaceList()) {}

void TKVXCPUUsageManager::Add(const TKVXPtr<IKVXCPUUsageLimiter>& ALimiter) {
  if (!ALimiter || FCPUUsageLimiterList->Contains(ALimiter)) return;
  FCPUUsageLimiterList->Add(ALimiter);
  // A new limiter is told the current level at once instead of waiting for the next change.
  ALimiter->SetCPUUsageLimit(FCurCPUUsageLimit);
}

void TKVXCPUUsageManager::Remove(const TKVXPtr<IKVXCPUUsageLimiter>& ALimiter) {
  FCPUUsageLimiterList->Remove(ALimiter);
}

void TKVXCPUUsageManager::HandleCpuResults(const TKVXCPUStatus& ACPUStatus) {
  if (!FQosCPU) return;
  FCpuHistory.push_front(ACPUStatus.CPUUsage);
  if (FCpuHistory.size() > CLongHistory) FCpuHistory.pop_back();
  auto mean = [this](size_t n) {
    // While fewer samples exist than the window, the mean covers those present; n is never 0
    // because a value was just pushed.
    n = std::min(n, FCpuHistory.size());
    return std::accumulate(FCpuHistory.begin(), FCpuHistory.begin() + std::ptrdiff_t(n), 0.0) /
           double(n);
  };
  FCpuAverageShort = mean(CShortHistory);
  FCpuAverageLong = mean(CLongHistory);
  // Each call counts as one CSampleMs, so the countdowns measure time in samples.
  if (FLimitMoreCountdownMs > 0) FLimitMoreCountdownMs -= CSampleMs;
  if (FLimitLessCountdownMs > 0) FLimitLessCountdownMs -= CSampleMs;

  const KVXCPUUsageLimit previous = FCurCPUUsageLimit;
  Decide();
  if (FCurCPUUsageLimit == previous) return;
  UtilsLogDebug(this, "Set CPUUsageLimit to %d", int(FCurCPUUsageLimit));
  for (const auto& limiter : ListSnapshot<IKVXCPUUsageLimiter>(*FCPUUsageLimiterList))
    limiter->SetCPUUsageLimit(FCurCPUUsageLimit);
}

void TKVXCPUUsageManager::Decide() {
  // Levels are steps: the decision counts in their ordinals.
  constexpr int top = static_cast<int>(KVXCPUUsageLimit::cuLimitALot);
  constexpr int quiteALot = static_cast<int>(KVXCPUUsageLimit::cuLimitQuiteALot);
  auto level = static_cast<int>(FCurCPUUsageLimit);
  if (level < top && FCpuAverageShort >= CRaiseUsage && FLimitMoreCountdownMs <= 0) {
    // Raising from cuLimitQuiteALot to the top needs more than CLimitersForTopLevel registered
    // limiters.
    if (level < quiteALot || FCPUUsageLimiterList->GetCount() > CLimitersForTopLevel) {
      ++level;
      // Example: short mean 99 at level 1 with the raise countdown at or below 0 gives level 2. No
      // further raise is allowed for three samples and no lowering for fifteen (five after
      // reaching the top).
      FLimitLessCountdownMs = level == top ? CLowerAfterTopRaiseMs : CLowerAfterRaiseMs;
      FLimitMoreCountdownMs = CPauseMs;
    }
  } else if (level > static_cast<int>(FMinCPUUsageLimit) && FCpuAverageShort <= CLowerUsage &&
             FCpuAverageLong <= CLowerUsage && FLimitLessCountdownMs <= 0) {
    --level;
    FLimitMoreCountdownMs = CPauseMs;
    FLimitLessCountdownMs = CPauseMs;
  }
  // Clamping to the user's minimum can lift the level by several steps at once when the minimum
  // was raised.
  FCurCPUUsageLimit = KVXCPUUsageLimit(std::max(level, int(FMinCPUUsageLimit)));
}

}  // namespace kvx
