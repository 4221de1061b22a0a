#pragma once
// Sliding-window bandwidth estimation: bytes seen over the last interval, in bytes per second.
// Any thread (the estimator locks itself).

#include <cstdint>
#include <mutex>
#include <span>

#include "comm/qos/KVXTimeMeasureDataList.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/timers/KVXChronometer.h"

namespace kvx {

class IKVXBandwidthEstimator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0B8C5E34-7A1D-4C92-9E6F-3D2A1B4C5E70}");
  virtual void SetIntervalTime(uint32_t AIntervalMs) = 0;  // at least 1
  virtual void AddMsgLength(int32_t ALength) = 0;
  // Over the whole interval, so the first interval after a start reads low.
  virtual int32_t GetEstimatedBandWidth() = 0;
  // AddMsgLength then GetEstimatedBandWidth for each length, in order, at one instant: AEstimates
  // (as long as ALengths) receives each message's estimate.
  virtual void AddMsgLengths(std::span<const int32_t> ALengths, std::span<int32_t> AEstimates) = 0;
  // The next message starts a fresh window.
  virtual void Reinitialize() = 0;
};

class TKVXRealTimeBandwidthEstimator : public TKVXInterfacedObject,
                                       public virtual IKVXBandwidthEstimator {
 public:
  static constexpr uint32_t CDefaultIntervalMs = 2000;

  // AElapsedTime is required (assertion "t") and used by this estimator only.
  explicit TKVXRealTimeBandwidthEstimator(TKVXPtr<IKVXChronometer> AElapsedTime);

  void SetIntervalTime(uint32_t AIntervalMs) override;
  void AddMsgLength(int32_t ALength) override;
  int32_t GetEstimatedBandWidth() override;
  void AddMsgLengths(std::span<const int32_t> ALengths, std::span<int32_t> AEstimates) override;
  void Reinitialize() override;

 private:
  // Under FLock.
  int64_t Now();
  void Append(int32_t ALength, int64_t ANow);
  void Expire(int64_t ANow);
  int32_t Estimate() const;

  const TKVXPtr<IKVXChronometer> FElapsedTime;
  std::mutex FLock;
  uint32_t FIntervalTime = CDefaultIntervalMs;
  // (elapsed ms, bytes); messages of one millisecond share an entry, which bounds the list by
  // the interval rather than by the message rate.
  TTimeMeasureList FMsgLengthList;
  int64_t FTotalBytes = 0;
  bool FRunning = false;  // the chronometer's state, spared a locked query per message
};

}  // namespace kvx
