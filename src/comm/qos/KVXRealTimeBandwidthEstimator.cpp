#include "comm/qos/KVXRealTimeBandwidthEstimator.h"

#include <algorithm>
#include <limits>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXRealTimeBandwidthEstimator::TKVXRealTimeBandwidthEstimator(
    TKVXPtr<IKVXChronometer> AElapsedTime)
    : FElapsedTime(std::move(AElapsedTime)) {
  KVX_ASSERT(FElapsedTime, "t");
}

void TKVXRealTimeBandwidthEstimator::SetIntervalTime(uint32_t AIntervalMs) {
  std::lock_guard lock(FLock);
  FIntervalTime = std::max<uint32_t>(AIntervalMs, 1);
}

void TKVXRealTimeBandwidthEstimator::AddMsgLength(int32_t ALength) {
  std::lock_guard lock(FLock);
  if (!FRunning) {
    FElapsedTime->Start();
    FRunning = true;
    FMsgLengthList.Clear();
    FTotalBytes = 0;
  }
  const int64_t now = FElapsedTime->GetElapsedTime();
  if (!FMsgLengthList.Empty() && FMsgLengthList.Last().time == now &&
      int64_t(FMsgLengthList.Last().measure) + ALength <= std::numeric_limits<int32_t>::max())
    FMsgLengthList.Last().measure += ALength;
  else
    FMsgLengthList.Add(ALength, now);
  FTotalBytes += ALength;
}

int32_t TKVXRealTimeBandwidthEstimator::GetEstimatedBandWidth() {
  std::lock_guard lock(FLock);
  const int64_t elapsed = FElapsedTime->GetElapsedTime();
  if (elapsed > int64_t(FIntervalTime)) {
    const int last = FMsgLengthList.BinarySearch(true, elapsed - FIntervalTime - 1);
    for (int i = 0; i <= last; ++i) FTotalBytes -= FMsgLengthList.Get(i).measure;
    FMsgLengthList.DeleteUpTo(last);
  }
  if (FMsgLengthList.Empty()) return 0;
  return int32_t(
      std::min<int64_t>(FTotalBytes * 1000 / FIntervalTime, std::numeric_limits<int32_t>::max()));
}

void TKVXRealTimeBandwidthEstimator::Reinitialize() {
  std::lock_guard lock(FLock);
  FElapsedTime->Stop();
  FRunning = false;
}

}  // namespace kvx
