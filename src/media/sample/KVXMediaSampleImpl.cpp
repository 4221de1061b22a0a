/*
 * Implements media sample records: 16-byte aligned, zero-filled buffers, and records that either
 * copy or adopt their data. It also writes and reads a little-endian byte form made of a 21-byte
 * header followed by the data. TKVXMediaSampleObj owns one record and frees it on destruction.
 * Serialize writes the byte form, and Unserialize replaces the record with one read from it. The
 * factory makes empty or sized samples, and CreateObject rebuilds one from serialized content.
 */
#include "media/sample/KVXMediaSampleImpl.h"

#include <cstring>
#include <new>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

constexpr std::align_val_t CMediaSampleAlignment{16};

void PutMediaSampleLE(char* ADest, uint64_t AValue, size_t AWidth) {
  // Writes the low AWidth bytes, least significant first: 0x0102 with width 4 gives 02 01 00 00.
  for (size_t i = 0; i < AWidth; ++i) ADest[i] = char(uint8_t(AValue >> (8 * i)));
}

uint64_t GetMediaSampleLE(const char* ASource, size_t AWidth) {
  uint64_t value = 0;
  // Reassembles the value least significant byte first, the inverse of PutMediaSampleLE. The bytes
  // 02 01 00 00 give 0x0102.
  for (size_t i = 0; i < AWidth; ++i) value |= uint64_t(uint8_t(ASource[i])) << (8 * i);
  return value;
}

}  // namespace

uint8_t MakeMediaSampleFlags(bool ASyncPoint, bool ARTPPacket, bool AVoiceActivity) {
  return uint8_t((ASyncPoint ? 1 : 0) | (ARTPPacket ? 2 : 0) | (AVoiceActivity ? 4 : 0));
}

uint8_t* AllocMediaSampleBuffer(size_t ALength) {
  // Zero length returns nullptr without allocating. Callers tell this apart from a failed
  // allocation by the length, not by the pointer.
  if (ALength == 0) return nullptr;
  auto* buffer =
      static_cast<uint8_t*>(::operator new(ALength, CMediaSampleAlignment, std::nothrow));
  if (buffer) std::memset(buffer, 0, ALength);
  return buffer;
}

void FreeMediaSampleBuffer(uint8_t* ABuffer) {
  if (ABuffer) ::operator delete(ABuffer, CMediaSampleAlignment);
}

PKVXMediaSample CreateMediaSampleRecord(bool ACopy, uint8_t* AData, int32_t ALength,
                                        int64_t ASampleTime, int64_t AEndTime, uint8_t AFlags) {
  if (!AData || ALength < 0 || ALength > CMediaSampleRecordMaxLength ||
      AFlags > CMediaSampleMaxFlags)
    return nullptr;
  uint8_t* buffer = AData;
  if (ACopy) {
    buffer = AllocMediaSampleBuffer(size_t(ALength));
    // A zero-length copy has a null buffer and is not an error; only a failed non-empty allocation
    // gives up.
    if (ALength > 0 && !buffer) return nullptr;
    if (ALength > 0) std::memcpy(buffer, AData, size_t(ALength));
  }
  auto* record = new (std::nothrow) TKVXMediaSample;
  if (!record) {
    // Only a buffer allocated here is freed. An adopted AData stays with the caller when the
    // record cannot be made.
    if (ACopy) FreeMediaSampleBuffer(buffer);
    return nullptr;
  }
  record->Infos = {ASampleTime, AEndTime, AFlags, ALength};
  record->Buffer = buffer;
  return record;
}

void FreeMediaSampleRecord(PKVXMediaSample& ARecord) {
  if (!ARecord) return;
  FreeMediaSampleBuffer(ARecord->Buffer);
  delete ARecord;
  ARecord = nullptr;
}

void AppendMediaSampleForm(std::string& AOut, const TKVXMediaSample& ARecord) {
  const size_t start = AOut.size();
  // A missing buffer or a non-positive length writes a length of 0 and no data, so the form is
  // just the 21-byte header.
  const int32_t length = ARecord.Infos.Length > 0 && ARecord.Buffer ? ARecord.Infos.Length : 0;
  AOut.resize(start + CMediaSampleFormHeader + size_t(length));
  char* p = AOut.data() + start;
  PutMediaSampleLE(p, uint64_t(ARecord.Infos.SampleTime), 8);
  PutMediaSampleLE(p + 8, uint64_t(ARecord.Infos.EndTime), 8);
  p[16] = char(ARecord.Infos.Flags);
  // Offsets are 0 for sample time, 8 for end time, 16 for flags and 17 for length. A 100-byte
  // sample takes 121 bytes.
  PutMediaSampleLE(p + 17, uint32_t(length), 4);
  if (length > 0) std::memcpy(p + CMediaSampleFormHeader, ARecord.Buffer, size_t(length));
}

PKVXMediaSample ReadMediaSampleForm(std::string_view AFrom, size_t* AConsumed) {
  if (AConsumed) *AConsumed = 0;
  if (AFrom.size() < CMediaSampleFormHeader) return nullptr;
  const char* p = AFrom.data();
  // The length is read as unsigned and then reinterpreted. Values above 0x7FFFFFFF become
  // negative, and the next check rejects them.
  const auto length = int32_t(uint32_t(GetMediaSampleLE(p + 17, 4)));
  // The subtraction cannot underflow because the size was checked against the header. A header
  // claiming 10 bytes with only 5 following gives nullptr.
  if (length <= 0 || size_t(length) > AFrom.size() - CMediaSampleFormHeader) return nullptr;
  uint8_t* buffer = AllocMediaSampleBuffer(size_t(length));
  // A failed allocation throws instead of returning nullptr, which keeps nullptr meaning malformed
  // input.
  if (!buffer) throw std::bad_alloc();
  std::memcpy(buffer, p + CMediaSampleFormHeader, size_t(length));
  auto* record = new TKVXMediaSample;
  record->Infos = {int64_t(GetMediaSampleLE(p, 8)), int64_t(GetMediaSampleLE(p + 8, 8)),
                   uint8_t(p[16]), length};
  record->Buffer = buffer;
  // Set only on success, so a caller can step through consecutive forms in one string.
  if (AConsumed) *AConsumed = CMediaSampleFormHeader + size_t(length);
  return record;
}

// An empty sample has no buffer and zero length; Serialize then gives only the header.
TKVXMediaSampleObj::TKVXMediaSampleObj() : FMediaSample(new TKVXMediaSample) {}

TKVXMediaSampleObj::TKVXMediaSampleObj(int32_t ALength, int64_t ASampleTime, int64_t AEndTime,
                                       uint8_t AFlags)
    : FMediaSample(new TKVXMediaSample) {
  // This constructor requires a positive length and a 16-byte aligned buffer, unlike
  // CreateMediaSampleRecord, which accepts length 0.
  KVX_ASSERT(ALength > 0, "l");
  FMediaSample->Buffer = AllocMediaSampleBuffer(size_t(ALength));
  KVX_ASSERT(FMediaSample->Buffer, "b");
  KVX_ASSERT(reinterpret_cast<uintptr_t>(FMediaSample->Buffer) % 16 == 0, "16");
  FMediaSample->Infos = {ASampleTime, AEndTime, AFlags, ALength};
}

TKVXMediaSampleObj::~TKVXMediaSampleObj() { FreeMediaSampleRecord(FMediaSample); }

std::string TKVXMediaSampleObj::Serialize() {
  std::string form;
  AppendMediaSampleForm(form, *FMediaSample);
  return form;
}

// An unreadable form leaves the sample empty rather than keeping the old content. The new record
// is read before the old one is freed, so a bad_alloc while reading leaves the old record in
// place.
void TKVXMediaSampleObj::Unserialize(const std::string& From, int) {
  PKVXMediaSample record = ReadMediaSampleForm(From);
  if (!record) record = new TKVXMediaSample;
  FreeMediaSampleRecord(FMediaSample);
  FMediaSample = record;
}

TKVXPtr<IKVXMediaSample> TKVXMediaSampleFactory::CreateMediaSample() {
  return MakeKVX<TKVXMediaSampleObj>();
}

TKVXPtr<IKVXMediaSample> TKVXMediaSampleFactory::CreateMediaSample(int32_t ALength,
                                                                   int64_t ASampleTime,
                                                                   int64_t AEndTime,
                                                                   uint8_t AFlags) {
  return MakeKVX<TKVXMediaSampleObj>(ALength, ASampleTime, AEndTime, AFlags);
}

TKVXPtr<IKVXInterface> TKVXMediaSampleFactory::CreateObject(const std::string& ASerializedContent) {
  const auto sample = MakeKVX<TKVXMediaSampleObj>();
  sample->Unserialize(ASerializedContent);
  return TKVXPtr<IKVXInterface>(TKVXPtr<IKVXMediaSample>(sample));
}

}  // namespace kvx
