#pragma once
// Media samples: a block of bytes with a start time, an end time (100-ns units) and a flags byte,
// shared by reference through the graph; the raw record behind a sample; the byte form in which
// a sample crosses sites; the queue of initial samples of a description change; the time
// stamper of sources without a clock. A sample is written by the thread that made it and only
// read afterwards; the queue and the stamper lock for themselves.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/object/KVXInterface.h"

namespace kvx {

#pragma pack(push, 1)
struct TKVXMediaSampleInfos {
  int64_t SampleTime = 0;
  int64_t EndTime = 0;
  uint8_t Flags = 0;
  int32_t Length = 0;
};
#pragma pack(pop)
static_assert(sizeof(TKVXMediaSampleInfos) == 21, "the header of the byte form");

// Owns Buffer (allocated by AllocMediaSampleBuffer, 16-byte aligned).
struct TKVXMediaSample {
  TKVXMediaSampleInfos Infos;
  uint8_t* Buffer = nullptr;
};
using PKVXMediaSample = TKVXMediaSample*;

// Flag bits: 1 sync point; 2 and 4 set per stream by the producer (RTP packet and voice
// activity on voice samples). Higher bits are not used.
constexpr uint8_t CMediaSampleSyncPoint = 1;
constexpr uint8_t CMediaSampleMaxFlags = 7;
// The largest record CreateMediaSampleRecord makes.
constexpr int32_t CMediaSampleRecordMaxLength = 0x80000;
constexpr size_t CMediaSampleFormHeader = sizeof(TKVXMediaSampleInfos);

uint8_t MakeMediaSampleFlags(bool ASyncPoint, bool ARTPPacket, bool AVoiceActivity);

// 16-byte aligned, zero-filled; nullptr when the allocation fails. Length 0 gives nullptr.
uint8_t* AllocMediaSampleBuffer(size_t ALength);
void FreeMediaSampleBuffer(uint8_t* ABuffer);

// nullptr when AData is absent, ALength is negative or above CMediaSampleRecordMaxLength, or
// AFlags is above 7. ACopy: the record gets a copy of the data; else it adopts AData, which must
// come from AllocMediaSampleBuffer, and frees it.
PKVXMediaSample CreateMediaSampleRecord(bool ACopy, uint8_t* AData, int32_t ALength,
                                        int64_t ASampleTime, int64_t AEndTime, uint8_t AFlags);
// Frees the buffer and the record and clears ARecord; nothing when it is already empty.
void FreeMediaSampleRecord(PKVXMediaSample& ARecord);

// Byte form (little-endian): sample time (8), end time (8), flags (1), length (4), the data.
void AppendMediaSampleForm(std::string& AOut, const TKVXMediaSample& ARecord);
// The record read from the start of AFrom, nullptr when it is empty, cut inside the header, or
// its length is not above 0 or more than follows (outside bytes: never an assertion). AConsumed
// gets the bytes the record took (0 when none).
PKVXMediaSample ReadMediaSampleForm(std::string_view AFrom, size_t* AConsumed = nullptr);

class IKVXMediaSample : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E4D87CFA-3185-4BC4-A465-D88B2F83F591}");
  virtual uint8_t* Buffer() = 0;
  virtual int32_t Length() = 0;
  virtual int64_t SampleTime() = 0;
  virtual int64_t EndTime() = 0;
  virtual uint8_t Flags() = 0;
  virtual bool IsSyncPoint() = 0;
  // For in-place changes of the header by the sample's own producer.
  virtual PKVXMediaSample GetMediaSample() = 0;
};

class IKVXMediaSampleFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{970E01FA-9827-40B6-980B-4169386BDB95}");
  virtual TKVXPtr<IKVXMediaSample> CreateMediaSample() = 0;
  virtual TKVXPtr<IKVXMediaSample> CreateMediaSample(int32_t ALength, int64_t ASampleTime,
                                                     int64_t AEndTime, uint8_t AFlags) = 0;
};

// Unbounded, drops nothing; every operation under the queue's re-entrant lock.
class IKVXMediaSampleQueue : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E9370488-9360-46AD-ACAD-534C026C7C05}");
  // nullptr at once when empty.
  virtual TKVXPtr<IKVXMediaSample> Pop() = 0;
  virtual void Push(const TKVXPtr<IKVXMediaSample>& AMediaSample) = 0;
  virtual void Clear() = 0;
  virtual int32_t Count() = 0;
  // EKVXListError for an index out of range.
  virtual TKVXPtr<IKVXMediaSample> GetItem(int32_t Index) = 0;
};

class IKVXMediaSampleQueueFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0F54D5E6-C493-4A2C-97F6-C0B722DF8506}");
  virtual TKVXPtr<IKVXMediaSampleQueue> CreateMediaSampleQueue() = 0;
};

class IKVXMediaSampleTimeStamper : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E34BEA85-9574-435D-9D35-62E8E3419671}");
  // ADurationMs above 0 (assertion "Assertion failure").
  virtual void SetSampleDuration(int64_t ADurationMs) = 0;
  // Start times strictly increase; end = start + duration (assertion "Assertion failure" for
  // nil).
  virtual void TimeStamp(const TKVXPtr<IKVXMediaSample>& ASample) = 0;
};

}  // namespace kvx
