/*
 * Estimates bandwidth from a sliding window of message sizes, each stamped with the chronometer's
 * elapsed milliseconds. Public methods take FLock and use the private helpers. Now restarts the
 * chronometer and empties the window on the first message after construction or Reinitialize.
 * Append adds to the list and to FTotalBytes, the window's running sum. Expire drops old entries
 * and subtracts them, and Estimate scales the sum to bytes per second.
 */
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
  // An interval of 0 would divide by zero in Estimate.
  FIntervalTime = std::max<uint32_t>(AIntervalMs, 1);
}

int64_t TKVXRealTimeBandwidthEstimator::Now() {
  if (!FRunning) {
    FElapsedTime->Start();
    FRunning = true;
    FMsgLengthList.Clear();
    FTotalBytes = 0;
  }
  return FElapsedTime->GetElapsedTime();
}

void TKVXRealTimeBandwidthEstimator::Append(int32_t ALength, int64_t ANow) {
  if (!FMsgLengthList.Empty() && FMsgLengthList.Last().time == ANow &&
      int64_t(FMsgLengthList.Last().measure) + ALength <= std::numeric_limits<int32_t>::max())
    FMsgLengthList.Last().measure += ALength;
  else
    FMsgLengthList.Add(ALength, ANow);
  FTotalBytes += ALength;
}

void TKVXRealTimeBandwidthEstimator::Expire(int64_t ANow) {
  // Until the elapsed time passes the interval, no entry can be old enough to drop.
  if (ANow <= int64_t(FIntervalTime)) return;
  // With a 2000 ms interval at 5000 ms, last is the last entry stamped 2999 or earlier; entries
  // from 3000 to 5000 stay.
  const int last = FMsgLengthList.BinarySearch(true, ANow - FIntervalTime - 1);
  for (int i = 0; i <= last; ++i) FTotalBytes -= FMsgLengthList.Get(i).measure;
  FMsgLengthList.DeleteUpTo(last);
}

int32_t TKVXRealTimeBandwidthEstimator::Estimate() const {
  if (FMsgLengthList.Empty()) return 0;
  // Example: 3000 bytes in the window over a 2000 ms interval read 3000 * 1000 / 2000 = 1500 bytes
  // per second.
  return int32_t(
      std::min<int64_t>(FTotalBytes * 1000 / FIntervalTime, std::numeric_limits<int32_t>::max()));
}

void TKVXRealTimeBandwidthEstimator::AddMsgLength(int32_t ALength) {
  std::lock_guard lock(FLock);
  Append(ALength, Now());
}

int32_t TKVXRealTimeBandwidthEstimator::GetEstimatedBandWidth() {
  std::lock_guard lock(FLock);
  Expire(FElapsedTime->GetElapsedTime());
  return Estimate();
}

void TKVXRealTimeBandwidthEstimator::AddMsgLengths(std::span<const int32_t> ALengths,
                                                   std::span<int32_t> AEstimates) {
  KVX_ASSERT(AEstimates.size() == ALengths.size(), "n");
  std::lock_guard lock(FLock);
  const int64_t now = Now();
  // At one instant only the first estimate can expire entries, and never the one just added.
  Expire(now);
  for (size_t i = 0; i < ALengths.size(); ++i) {
    Append(ALengths[i], now);
    AEstimates[i] = Estimate();
  }
}

void TKVXRealTimeBandwidthEstimator::Reinitialize() {
  std::lock_guard lock(FLock);
  FElapsedTime->Stop();
  FRunning = false;
}

}  // namespace kvx
