#pragma once
// The sample object over its raw record, and the factory that makes samples and rebuilds those
// that arrive by content ("IKVXMediaSample").

#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/object/KVXSerializable.h"
#include "media/sample/KVXMediaSample.h"

namespace kvx {

class TKVXMediaSampleObj : public TKVXInterfacedObject,
                           public virtual IKVXMediaSample,
                           public virtual IKVXSerializable {
 public:
  // An empty sample: times, flags and length 0, no buffer.
  TKVXMediaSampleObj();
  // A zero-filled buffer of ALength bytes (assertions "l" for ALength <= 0, "b", "16").
  TKVXMediaSampleObj(int32_t ALength, int64_t ASampleTime, int64_t AEndTime, uint8_t AFlags);
  ~TKVXMediaSampleObj() override;

  uint8_t* Buffer() override { return FMediaSample->Buffer; }
  int32_t Length() override { return FMediaSample->Infos.Length; }
  int64_t SampleTime() override { return FMediaSample->Infos.SampleTime; }
  int64_t EndTime() override { return FMediaSample->Infos.EndTime; }
  uint8_t Flags() override { return FMediaSample->Infos.Flags; }
  bool IsSyncPoint() override { return (FMediaSample->Infos.Flags & CMediaSampleSyncPoint) != 0; }
  PKVXMediaSample GetMediaSample() override { return FMediaSample; }

  std::string Serialize() override;
  // The whole of From (Position is not used); an unreadable form leaves an empty sample.
  void Unserialize(const std::string& From, int Position = 0) override;

 private:
  PKVXMediaSample FMediaSample;
};

class TKVXMediaSampleFactory : public TKVXInterfacedObject,
                               public virtual IKVXMediaSampleFactory,
                               public virtual IKVXUnserializedObjectFactory {
 public:
  TKVXPtr<IKVXMediaSample> CreateMediaSample() override;
  TKVXPtr<IKVXMediaSample> CreateMediaSample(int32_t ALength, int64_t ASampleTime, int64_t AEndTime,
                                             uint8_t AFlags) override;
  TKVXPtr<IKVXInterface> CreateObject(const std::string& ASerializedContent) override;
  TKVXGuid GetGUID() override { return IKVXMediaSample::IID; }
};

}  // namespace kvx
