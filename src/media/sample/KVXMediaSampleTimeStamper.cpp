/*
 * Stamps samples from a chronometer's elapsed time, scaled by 10000 into the 100-ns units of the
 * sample duration. Each start time is forced one unit past the last one, and the end time is the
 * start plus the current duration.
 */
#include "media/sample/KVXMediaSampleTimeStamper.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXMediaSampleTimeStamper::TKVXMediaSampleTimeStamper(TKVXPtr<IKVXChronometer> AChronometer,
                                                       int64_t ASampleDuration)
    : FChronometer(std::move(AChronometer)) {
  KVX_ASSERT(FChronometer, "c");
  KVX_ASSERT(ASampleDuration >= 1, "d");
  // Milliseconds become 100-ns units; for example, 40 ms gives 400000.
  FSampleDuration = ASampleDuration * 10000;
  FChronometer->Start();
}

void TKVXMediaSampleTimeStamper::SetSampleDuration(int64_t ADurationMs) {
  KVX_ASSERT_NOCODE(ADurationMs > 0);
  std::lock_guard lock(FLock);
  FSampleDuration = ADurationMs * 10000;
}

void TKVXMediaSampleTimeStamper::TimeStamp(const TKVXPtr<IKVXMediaSample>& ASample) {
  KVX_ASSERT_NOCODE(ASample);
  std::lock_guard lock(FLock);
  int64_t t = FChronometer->GetElapsedTime() * 10000;
  // A clock that has not moved still yields increasing starts. For example, if the last start was
  // 50000 and the elapsed time is still 5, t becomes 50001 and the end becomes 50001 +
  // FSampleDuration.
  if (t <= FLastSampleTime) t = FLastSampleTime + 1;
  FLastSampleTime = t;
  auto& infos = ASample->GetMediaSample()->Infos;
  infos.SampleTime = t;
  infos.EndTime = t + FSampleDuration;
}

}  // namespace kvx
