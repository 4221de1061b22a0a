#pragma once
// A filter for media tests with one input (a real stream client) and one output side: it
// records what reaches its input in order (into its own log or one shared with other filters),
// can refuse descriptions or raise on samples, and counts the sync-point requests of its
// output. Any thread; at most one call is expected inside it at a time, which it checks.

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/object/KVXWeakRefImpl.h"
#include "media/stream/KVXMediaStreams.h"
#include "media/stream/KVXStreamClientImpl.h"

namespace kvx::test {

struct TRecordedSample {
  std::string Filter;
  TKVXPtr<IKVXMediaSample> Sample;  // the object received
  int64_t SampleTime = 0;
  int64_t EndTime = 0;
  uint8_t Flags = 0;
  std::string Data;
};

struct TRecordedMedia {
  std::string Filter;
  std::string Format;
  std::vector<std::string> InitForms;  // each initial sample's data
};

// Shared between filters so a test sees the order across them.
class TFilterLog {
 public:
  void Sample(const std::string& AFilter, const TKVXPtr<IKVXMediaSample>& ASample) {
    std::string data(reinterpret_cast<const char*>(ASample->Buffer()), size_t(ASample->Length()));
    std::lock_guard lock(FLock);
    FEvents.push_back("rx " + AFilter);
    FSamples.push_back(
        {AFilter, ASample, ASample->SampleTime(), ASample->EndTime(), ASample->Flags(), data});
  }
  void Media(const std::string& AFilter, const TKVXPtr<IKVXProperties>& ADescription,
             const TKVXPtr<IKVXMediaSampleQueue>& AQueue) {
    TRecordedMedia media{AFilter, {}, {}};
    if (ADescription->ContainsParam("Format"))
      media.Format = VariantToText(ADescription->GetParam("Format"));
    for (int32_t i = 0; i < AQueue->Count(); ++i) {
      const auto s = AQueue->GetItem(i);
      media.InitForms.emplace_back(reinterpret_cast<const char*>(s->Buffer()), size_t(s->Length()));
    }
    std::lock_guard lock(FLock);
    FEvents.push_back("cm " + AFilter + " " + media.Format);
    FMedia.push_back(std::move(media));
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(FLock);
    return FEvents;
  }
  std::vector<TRecordedSample> Samples() {
    std::lock_guard lock(FLock);
    return FSamples;
  }
  std::vector<TRecordedMedia> Media() {
    std::lock_guard lock(FLock);
    return FMedia;
  }
  size_t SampleCount() {
    std::lock_guard lock(FLock);
    return FSamples.size();
  }
  size_t MediaCount() {
    std::lock_guard lock(FLock);
    return FMedia.size();
  }
  void Clear() {
    std::lock_guard lock(FLock);
    FEvents.clear();
    FSamples.clear();
    FMedia.clear();
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FEvents;
  std::vector<TRecordedSample> FSamples;
  std::vector<TRecordedMedia> FMedia;
};

class TRecordingFilter : public TKVXWeakInterfacedObject,
                         public virtual IKVXMediaStreamsReceiver,
                         public virtual IKVXMediaStreamsSource {
 public:
  explicit TRecordingFilter(std::string AName, std::shared_ptr<TFilterLog> ALog = nullptr)
      : Name(std::move(AName)), Log(ALog ? std::move(ALog) : std::make_shared<TFilterLog>()) {
    Input = MakeKVX<TKVXStreamClient>(0, TKVXPtr<IKVXMediaStreamsReceiver>(this));
  }

  bool ChangeMedia(int32_t, const TKVXPtr<IKVXProperties>& ADescription,
                   const TKVXPtr<IKVXMediaSampleQueue>& AQueue) override {
    TInside inside(*this);
    Log->Media(Name, ADescription, AQueue);
    return !Refuse.load();
  }
  void Receive(int32_t, const TKVXPtr<IKVXMediaSample>& ASample) override {
    TInside inside(*this);
    Log->Sample(Name, ASample);
    if (Raise.load()) throw std::runtime_error("filter " + Name + " raised");
  }
  TKVXPtr<IKVXStreamClient> GetInput(int32_t) override { return Input; }
  void AskSyncPoint(int32_t) override { ++SyncPointRequests; }
  int32_t GetOutputCount() override { return 1; }
  TKVXPtr<IKVXStreamClient> GetOuput(int32_t) override { return nullptr; }
  void SetOutput(int32_t, const TKVXPtr<IKVXStreamClient>&) override {}

  TKVXPtr<IKVXConnectableStreamClient> Client() {
    return Supports<IKVXConnectableStreamClient>(Input);
  }

  const std::string Name;
  const std::shared_ptr<TFilterLog> Log;
  TKVXPtr<IKVXStreamClient> Input;
  std::atomic<bool> Refuse{false};
  std::atomic<bool> Raise{false};
  std::atomic<int> SyncPointRequests{0};
  std::atomic<int> Overlaps{0};  // calls that found another one inside

 private:
  struct TInside {
    explicit TInside(TRecordingFilter& AFilter) : F(AFilter) {
      if (F.FInside.fetch_add(1) != 0) ++F.Overlaps;
    }
    ~TInside() { F.FInside.fetch_sub(1); }
    TRecordingFilter& F;
  };
  std::atomic<int> FInside{0};
};

// A sample holding AData.
inline TKVXPtr<IKVXMediaSample> MakeTestSample(const std::string& AData, int64_t AStart,
                                               int64_t AEnd, uint8_t AFlags);

}  // namespace kvx::test

#include "media/sample/KVXMediaSampleImpl.h"

namespace kvx::test {

inline TKVXPtr<IKVXMediaSample> MakeTestSample(const std::string& AData, int64_t AStart,
                                               int64_t AEnd, uint8_t AFlags) {
  const auto sample = MakeKVX<TKVXMediaSampleObj>(int32_t(AData.size()), AStart, AEnd, AFlags);
  std::memcpy(sample->Buffer(), AData.data(), AData.size());
  return sample;
}

}  // namespace kvx::test
