/*
 * Stores measures in nondecreasing time order and finds entries by time with a binary search over
 * that order.
 */
#include "comm/qos/KVXTimeMeasureDataList.h"

#include <algorithm>

namespace kvx {

int TTimeMeasureList::Add(int32_t AMeasure, int64_t ATime) {
  if (ATime < FLastAddedTime) return -1;
  FLastAddedTime = ATime;
  FItems.push_back({ATime, AMeasure});
  return Count() - 1;
}

int TTimeMeasureList::BinarySearch(bool AReturnBestSmallerFit, int64_t ATime) const {
  // upper_bound finds the first later time, so equal times resolve to the last of them: times 10,
  // 20, 20, 30 and ATime 20 give index 2.
  const auto it = std::upper_bound(FItems.begin(), FItems.end(), ATime,
                                   [](int64_t t, const TTimeMeasureData& d) { return t < d.time; });
  const int last = int(it - FItems.begin()) - 1;  // the last entry with time <= ATime
  if (last >= 0 && FItems[size_t(last)].time == ATime) return last;
  return AReturnBestSmallerFit ? last : -1;
}

void TTimeMeasureList::DeleteUpTo(int AIndex) {
  // An index past the end removes everything; a negative one removes nothing.
  const auto end = std::min(size_t(AIndex) + 1, FItems.size());
  if (AIndex >= 0) FItems.erase(FItems.begin(), FItems.begin() + std::ptrdiff_t(end));
}

}  // namespace kvx
