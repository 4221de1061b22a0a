// The two received forms of media: a sample and a queue of samples. A sample form that is
// accepted must write back to exactly the bytes it consumed, and an unreadable one must leave an
// empty sample; a queue form that is accepted must hold one sample per slot, each written back
// as its slot's first bytes (or as an empty sample's form), and a refused one raises the read
// error and leaves the queue as it was.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reports/KVXRtlErrors.h"
#include "media/sample/KVXMediaSampleImpl.h"
#include "media/sample/KVXMediaSampleQueueImpl.h"

using namespace kvx;

namespace {

void FuzzCheck(bool ACondition) {
  if (!ACondition) std::abort();
}

// What a sample read from AForm writes back.
std::string SampleRewritten(std::string_view AForm) {
  size_t consumed = 0;
  PKVXMediaSample record = ReadMediaSampleForm(AForm, &consumed);
  if (!record) return std::string(CMediaSampleFormHeader, '\0');
  std::string out;
  AppendMediaSampleForm(out, *record);
  FreeMediaSampleRecord(record);
  FuzzCheck(out == AForm.substr(0, consumed));
  return out;
}

int32_t FuzzInt32(std::string_view ABytes, size_t AAt) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(ABytes[AAt + i])) << (8 * i);
  return int32_t(v);
}

void CheckSample(const std::string& AInput) {
  const auto sample = MakeKVX<TKVXMediaSampleObj>();
  sample->Unserialize(AInput);
  const std::string rewritten = SampleRewritten(AInput);
  FuzzCheck(sample->Serialize() == rewritten);
  if (sample->Length() == 0)
    FuzzCheck(!sample->Buffer() && sample->Flags() == 0);
  else
    FuzzCheck(reinterpret_cast<uintptr_t>(sample->Buffer()) % 16 == 0);
}

void CheckQueue(const std::string& AInput) {
  const auto queue = MakeKVX<TKVXMediaSampleQueue>(MakeKVX<TKVXMediaSampleFactory>());
  queue->Push(MakeKVX<TKVXMediaSampleObj>());
  try {
    queue->Unserialize(AInput);
  } catch (const EKVXStreamReadError&) {
    FuzzCheck(queue->Count() == 1);
    return;
  }
  // Accepted: the slots as the layout gives them.
  FuzzCheck(AInput.size() >= 4);
  const int32_t count = FuzzInt32(AInput, 0);
  FuzzCheck(count >= 0 && queue->Count() == 1 + count);
  std::string expected = AInput.substr(0, 4);
  size_t at = 4;
  for (int32_t n = 0; n < count; ++n) {
    FuzzCheck(at + 4 <= AInput.size());
    const int32_t length = FuzzInt32(AInput, at);
    FuzzCheck(length >= 0 && size_t(length) <= AInput.size() - at - 4);
    const std::string slot =
        SampleRewritten(std::string_view(AInput).substr(at + 4, size_t(length)));
    const auto size = uint32_t(slot.size());
    expected.append(reinterpret_cast<const char*>(&size), 4);
    expected += slot;
    at += 4 + size_t(length);
  }
  FuzzCheck(queue->Pop() != nullptr);  // the sample that was there before
  FuzzCheck(queue->Serialize() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string input(reinterpret_cast<const char*>(AData), ASize);
  CheckSample(input);
  CheckQueue(input);
  return 0;
}
