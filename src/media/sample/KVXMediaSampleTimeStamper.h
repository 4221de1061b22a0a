#pragma once
// Stamps the samples of sources without a clock of their own from a chronometer, so that start
// times strictly increase. Any thread: one lock over both operations.

#include <mutex>

#include "foundation/timers/KVXChronometer.h"
#include "media/sample/KVXMediaSample.h"

namespace kvx {

class TKVXMediaSampleTimeStamper : public TKVXInterfacedObject,
                                   public virtual IKVXMediaSampleTimeStamper {
 public:
  // Assertions "c" without a chronometer, "d" for a duration below 1 ms; starts the chronometer.
  TKVXMediaSampleTimeStamper(TKVXPtr<IKVXChronometer> AChronometer, int64_t ASampleDuration);

  void SetSampleDuration(int64_t ADurationMs) override;
  void TimeStamp(const TKVXPtr<IKVXMediaSample>& ASample) override;

 private:
  std::mutex FLock;
  const TKVXPtr<IKVXChronometer> FChronometer;
  int64_t FSampleDuration = 0;  // 100-ns units
  int64_t FLastSampleTime = 0;  // 100-ns units
};

}  // namespace kvx
