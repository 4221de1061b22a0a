/*
 * Implements the sample queue over a locked interface list, its byte form, and the factory that
 * gives every queue it makes the same sample factory. Push appends at the back and Pop takes from
 * the front, each under the list's lock. Serialize writes a 4-byte little-endian count, then for
 * each sample a 4-byte little-endian length followed by the form that AppendMediaSampleForm
 * produces. Unserialize reads that layout back through TKVXContentReader and rebuilds each sample
 * with the sample factory. It appends to the queue only after every sample has been rebuilt.
 */
#include "media/sample/KVXMediaSampleQueueImpl.h"

#include <vector>

#include "comm/remote/KVXContentReader.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "media/sample/KVXMediaSampleImpl.h"

namespace kvx {

TKVXMediaSampleQueue::TKVXMediaSampleQueue(TKVXPtr<IKVXUnserializedObjectFactory> ASampleFactory)
    : FSampleFactory(std::move(ASampleFactory)), FList(NewInterfaceList()) {
  KVX_ASSERT(FSampleFactory, "f");
}

TKVXPtr<IKVXMediaSample> TKVXMediaSampleQueue::Pop() {
  TKVXInterfaceListLock lock(*FList);
  // An empty queue gives nullptr rather than failing.
  if (FList->GetCount() == 0) return nullptr;
  // The sample is taken as a strong reference before Delete, so removing it from the list does not
  // drop the last reference to what is returned.
  auto first = Supports<IKVXMediaSample>(FList->Get(0));
  FList->Delete(0);
  return first;
}

void TKVXMediaSampleQueue::Push(const TKVXPtr<IKVXMediaSample>& AMediaSample) {
  TKVXInterfaceListLock lock(*FList);
  // Insert, not Add: the list's Add would drop a sample it already holds.
  FList->Insert(FList->GetCount(), TKVXPtr<IKVXInterface>(AMediaSample));
}

void TKVXMediaSampleQueue::Clear() { FList->Clear(); }

int32_t TKVXMediaSampleQueue::Count() { return FList->GetCount(); }

TKVXPtr<IKVXMediaSample> TKVXMediaSampleQueue::GetItem(int32_t Index) {
  return Supports<IKVXMediaSample>(FList->Get(Index));
}

std::string TKVXMediaSampleQueue::Serialize() {
  TKVXInterfaceListLock lock(*FList);
  const int count = FList->GetCount();
  std::string form(4, '\0');
  // The count is written low byte first. For example, a count of 3 gives the bytes 03 00 00 00.
  for (int i = 0; i < 4; ++i) form[size_t(i)] = char(uint8_t(uint32_t(count) >> (8 * i)));
  for (int n = 0; n < count; ++n) {
    const auto sample = Supports<IKVXMediaSample>(FList->Get(n));
    // Four placeholder bytes are reserved for the length and filled in once the form has been
    // appended. For example, a 40-byte form gives the bytes 28 00 00 00 at position at.
    const size_t at = form.size();
    form.resize(at + 4);
    AppendMediaSampleForm(form, *sample->GetMediaSample());
    const auto length = uint32_t(form.size() - at - 4);
    for (int i = 0; i < 4; ++i) form[at + size_t(i)] = char(uint8_t(length >> (8 * i)));
  }
  return form;
}

void TKVXMediaSampleQueue::Unserialize(const std::string& From, int) {
  TKVXContentReader reader("media sample queue", From);
  // Each sample takes at least its 4-byte length: the count is checked before any reserve.
  const int32_t count = reader.Count(4);
  std::vector<std::string_view> forms;
  forms.reserve(size_t(count));
  // Every block is read before any sample is rebuilt, so a malformed length fails before the
  // factory is called.
  for (int32_t n = 0; n < count; ++n) forms.push_back(reader.Block());
  std::vector<TKVXPtr<IKVXMediaSample>> samples;
  samples.reserve(forms.size());
  // All samples are rebuilt before the lock is taken and before the first Push, so a refused
  // sample comes before anything is appended.
  for (const auto form : forms) {
    auto sample = Supports<IKVXMediaSample>(FSampleFactory->CreateObject(std::string(form)));
    if (!sample) reader.Refuse("sample not rebuilt");
    samples.push_back(std::move(sample));
  }
  // The lock is held across every Push so the rebuilt samples land next to each other. Push takes
  // the same re-entrant lock again.
  TKVXInterfaceListLock lock(*FList);
  for (const auto& sample : samples) Push(sample);
}

// With no sample factory given, a new TKVXMediaSampleFactory is made here, and every queue from
// this factory shares it.
TKVXMediaSampleQueueFactory::TKVXMediaSampleQueueFactory(
    TKVXPtr<IKVXUnserializedObjectFactory> ASampleFactory)
    : FSampleFactory(ASampleFactory ? std::move(ASampleFactory)
                                    : TKVXPtr<IKVXUnserializedObjectFactory>(
                                          MakeKVX<TKVXMediaSampleFactory>())) {}

TKVXPtr<IKVXMediaSampleQueue> TKVXMediaSampleQueueFactory::CreateMediaSampleQueue() {
  return MakeKVX<TKVXMediaSampleQueue>(FSampleFactory);
}

TKVXPtr<IKVXInterface> TKVXMediaSampleQueueFactory::CreateObject(
    const std::string& ASerializedContent) {
  // If Unserialize raises, the exception propagates and no queue is returned.
  const auto queue = MakeKVX<TKVXMediaSampleQueue>(FSampleFactory);
  queue->Unserialize(ASerializedContent);
  return TKVXPtr<IKVXInterface>(TKVXPtr<IKVXMediaSampleQueue>(queue));
}

TKVXPtr<IKVXMediaSampleQueue> NewMediaSampleQueue() {
  return MakeKVX<TKVXMediaSampleQueueFactory>()->CreateMediaSampleQueue();
}

}  // namespace kvx
