#pragma once
// The queue of initial samples that goes with a description change, its byte form and its
// factory ("IKVXMediaSampleQueue"). Any thread: one re-entrant lock over every operation.

#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXSerializable.h"
#include "media/sample/KVXMediaSample.h"

namespace kvx {

class TKVXMediaSampleQueue : public TKVXInterfacedObject,
                             public virtual IKVXMediaSampleQueue,
                             public virtual IKVXSerializable {
 public:
  // ASampleFactory rebuilds the samples of a received form (assertion "f").
  explicit TKVXMediaSampleQueue(TKVXPtr<IKVXUnserializedObjectFactory> ASampleFactory);

  TKVXPtr<IKVXMediaSample> Pop() override;
  // The same sample twice is kept twice.
  void Push(const TKVXPtr<IKVXMediaSample>& AMediaSample) override;
  void Clear() override;
  int32_t Count() override;
  TKVXPtr<IKVXMediaSample> GetItem(int32_t Index) override;

  // Count (4), then each sample's form after its byte length (4), front to back.
  std::string Serialize() override;
  // Appends the samples of From (Position is not used). A count below 0 or beyond what the
  // bytes can hold, or a length past the end, raises EKVXStreamReadError before anything is
  // allocated or appended; the queue is then unchanged.
  void Unserialize(const std::string& From, int Position = 0) override;

 private:
  const TKVXPtr<IKVXUnserializedObjectFactory> FSampleFactory;
  const TKVXPtr<IKVXInterfaceList> FList;
};

class TKVXMediaSampleQueueFactory : public TKVXInterfacedObject,
                                    public virtual IKVXMediaSampleQueueFactory,
                                    public virtual IKVXUnserializedObjectFactory {
 public:
  // nullptr: a sample factory of its own.
  explicit TKVXMediaSampleQueueFactory(
      TKVXPtr<IKVXUnserializedObjectFactory> ASampleFactory = nullptr);
  TKVXPtr<IKVXMediaSampleQueue> CreateMediaSampleQueue() override;
  TKVXPtr<IKVXInterface> CreateObject(const std::string& ASerializedContent) override;
  TKVXGuid GetGUID() override { return IKVXMediaSampleQueue::IID; }

 private:
  const TKVXPtr<IKVXUnserializedObjectFactory> FSampleFactory;
};

// A new empty queue over a new sample factory.
TKVXPtr<IKVXMediaSampleQueue> NewMediaSampleQueue();

}  // namespace kvx
