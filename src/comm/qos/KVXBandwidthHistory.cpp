#include "comm/qos/KVXBandwidthHistory.h"

namespace kvx {

void TKVXBandwidthHistory::AddNewMeasure(int32_t ABandwidthMeasure, int64_t AReferenceTime) {
  std::lock_guard lock(FBandwidthLock);
  if (FBandwidthMeasureList.Count() >= 2 * CKeptMeasures)
    FBandwidthMeasureList.DeleteUpTo(CKeptMeasures - 1);
  FBandwidthMeasureList.Add(ABandwidthMeasure, AReferenceTime);
}

int32_t TKVXBandwidthHistory::FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(
    int64_t AReferenceTime) {
  std::lock_guard lock(FBandwidthLock);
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
