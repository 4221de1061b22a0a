/*
 * Keeps bandwidth measures keyed by reference time in a TTimeMeasureList under FBandwidthLock. Add
 * trims the list to keep it bounded, and a lookup answers each reference time at most once,
 * dropping the entries before the match.
 */
#include "comm/qos/KVXBandwidthHistory.h"

namespace kvx {

void TKVXBandwidthHistory::Add(int32_t ABandwidthMeasure, int64_t AReferenceTime) {
  if (FBandwidthMeasureList.Count() >= 2 * CKeptMeasures)
    FBandwidthMeasureList.DeleteUpTo(CKeptMeasures - 1);
  FBandwidthMeasureList.Add(ABandwidthMeasure, AReferenceTime);
}

void TKVXBandwidthHistory::AddNewMeasure(int32_t ABandwidthMeasure, int64_t AReferenceTime) {
  std::lock_guard lock(FBandwidthLock);
  Add(ABandwidthMeasure, AReferenceTime);
}

void TKVXBandwidthHistory::AddNewMeasures(std::span<const TTimeMeasureData> AMeasures) {
  std::lock_guard lock(FBandwidthLock);
  for (const TTimeMeasureData& m : AMeasures) Add(m.measure, m.time);
}

int32_t TKVXBandwidthHistory::FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(
    int64_t AReferenceTime) {
  std::lock_guard lock(FBandwidthLock);
  // Times of 0 or below, and any time not later than the last one asked, give -1. The stored time
  // is updated before the search, so a miss still blocks later repeats of that time.
  if (FBandwidthMeasureList.Empty() || AReferenceTime <= 0 ||
      AReferenceTime <= FLastAskedReferenceTime)
    return -1;
  FLastAskedReferenceTime = AReferenceTime;
  const int index = FBandwidthMeasureList.BinarySearch(false, AReferenceTime);
  if (index < 0) return -1;
  const int32_t measure = FBandwidthMeasureList.Get(index).measure;
  FBandwidthMeasureList.DeleteUpTo(index - 1);
  return measure;
}

}  // namespace kvx
