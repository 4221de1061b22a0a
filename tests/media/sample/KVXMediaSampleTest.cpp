/*
 * Checks media samples, raw sample records, sample queues, their factories and the time stamper
 * against golden byte forms and against damaged copies of those forms. The helpers turn byte
 * vectors into strings, so a golden form can be compared with Serialize() or cut and patched with
 * string operations. WithInt32At and TFormCase build named damaged forms. A bad sample read must
 * leave an empty sample, and a bad queue read must raise a read error and leave the queue
 * unchanged. The time stamper fixture drives a manual clock, so stamps come out as exact numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CommGoldenFixtures.h"
#include "comm/remote/KVXCommRemoteInterfaces.h"
#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/reports/KVXRtlErrors.h"
#include "foundation/timers/KVXChronometer.h"
#include "media/KVXMediaRegistration.h"
#include "media/sample/KVXMediaSampleImpl.h"
#include "media/sample/KVXMediaSampleQueueImpl.h"
#include "media/sample/KVXMediaSampleTimeStamper.h"

namespace kvx {
namespace {

using test::MediaGolden;

// A byte-for-byte copy into a string, so forms can be compared, cut with substr and concatenated.
std::string AsText(const TKVXBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

std::string DataOf(IKVXMediaSample& ASample) {
  // Reads exactly Length() bytes from Buffer(), so the payload can be compared with a string
  // literal.
  return std::string(reinterpret_cast<const char*>(ASample.Buffer()), size_t(ASample.Length()));
}

// AForm with a little-endian 32-bit AValue written at AAt.
std::string WithInt32At(std::string AForm, size_t AAt, int32_t AValue) {
  // AForm is taken by value, so the golden form the caller holds stays intact; the 4 bytes at AAt
  // must lie inside the form.
  std::memcpy(AForm.data() + AAt, &AValue, 4);
  return AForm;
}

// One damaged form of a table.
struct TFormCase {
  const char* Name;
  std::string Form;
};

// The state every rejected read must leave behind: no buffer, zero length, zero times and flags,
// and no sync point.
void ExpectEmpty(IKVXMediaSample& ASample) {
  EXPECT_EQ(ASample.Length(), 0);
  EXPECT_EQ(ASample.Buffer(), nullptr);
  EXPECT_EQ(ASample.SampleTime(), 0);
  EXPECT_EQ(ASample.EndTime(), 0);
  EXPECT_EQ(ASample.Flags(), 0);
  EXPECT_FALSE(ASample.IsSyncPoint());
}

TEST(MediaSample, TheAbcFormIsReadAndWrittenAsTheLayoutGivesIt) {
  const std::string golden = AsText(MediaGolden("sample_abc"));
  // An empty sample writes 21 zero bytes (a header with a 32-bit length at offset 17), so this
  // form is those 21 bytes plus the 3 bytes of "abc", 24 in all.
  ASSERT_EQ(golden.size(), 24u);
  // The arguments are length, sample time, end time and flags, as the read-back checks below
  // confirm.
  const auto sample = MakeKVX<TKVXMediaSampleObj>(3, 1, 2, 5);
  std::memcpy(sample->Buffer(), "abc", 3);
  // The data buffer is 16-byte aligned, both when the sample is built and after it is read back.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(sample->Buffer()) % 16, 0u);
  EXPECT_EQ(sample->Serialize(), golden);

  const auto read = MakeKVX<TKVXMediaSampleObj>();
  // The bytes after the form are left unread: the values come out as written, and writing again
  // gives the golden form without the trailing text.
  read->Unserialize(golden + "trailing");
  EXPECT_EQ(read->SampleTime(), 1);
  EXPECT_EQ(read->EndTime(), 2);
  EXPECT_EQ(read->Flags(), 5);
  // Flags 5 has bit 0 set, and that bit marks a sync point (Send in the stream server tests uses 1
  // for a sync sample).
  EXPECT_TRUE(read->IsSyncPoint());
  EXPECT_EQ(DataOf(*read), "abc");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(read->Buffer()) % 16, 0u);
  EXPECT_EQ(read->Serialize(), golden);
}

TEST(MediaSample, UnreadableFormsLeaveAnEmptySample) {
  const std::string golden = AsText(MediaGolden("sample_abc"));
  // Patches only the 32-bit length at offset 17 and keeps the 3 data bytes, so each case tests the
  // length check alone.
  auto withLength = [&](int32_t ALength) { return WithInt32At(golden, 17, ALength); };
  // "20 bytes" is one short of the header; length 0 is refused even though the header is complete;
  // 4 asks for one byte more than the 3 that follow; 2^31-1 tests a length that could overflow a
  // size sum.
  const TFormCase cases[] = {
      {"empty", ""},
      {"20 bytes", golden.substr(0, 20)},
      {"length 0", withLength(0)},
      {"length -1", withLength(-1)},
      {"length past the end", withLength(4)},
      {"length 2^31-1", withLength(0x7FFFFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts from non-zero values, so the checks show that a failed read clears the old state
    // rather than keeping it.
    const auto sample = MakeKVX<TKVXMediaSampleObj>(8, 7, 8, 1);  // replaced by the read
    sample->Unserialize(c.Form);
    ExpectEmpty(*sample);
    // Once emptied, the sample writes the bare 21-byte header, all zeros.
    EXPECT_EQ(sample->Serialize(), std::string(21, '\0'));
  }
}

TEST(MediaSample, RawRecordsRefuseOversizedLengthsAndUnknownFlags) {
  // 524289 = 2^19 + 1 bytes, one past the largest length the record accepts.
  std::string data(524289, 'x');
  auto* bytes = reinterpret_cast<uint8_t*>(data.data());
  const struct {
    const char* Name;
    uint8_t* Data;
    int32_t Length;
    uint8_t Flags;
    bool Made;
  } cases[] = {
      {"524288", bytes, 524288, 7, true}, {"524289", bytes, 524289, 7, false},
      {"flags 8", bytes, 3, 8, false},    {"no data", nullptr, 3, 1, false},
      {"length -1", bytes, -1, 1, false}, {"length 0", bytes, 0, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The first argument chooses between copying the data (true) and adopting the pointer (false,
    // as below). The record gets sample time 10 and end time 20 in every case. Flags above 7, null
    // data and negative lengths yield no record, while length 0 is accepted.
    PKVXMediaSample record = CreateMediaSampleRecord(true, c.Data, c.Length, 10, 20, c.Flags);
    ASSERT_EQ(record != nullptr, c.Made);
    if (!record) continue;
    EXPECT_EQ(int32_t(record->Infos.Length), c.Length);  // a copy: the field is packed
    EXPECT_EQ(record->Infos.Flags, c.Flags);
    // A zero-length record has no bytes to compare.
    if (c.Length > 0) {
      EXPECT_NE(record->Buffer, c.Data);  // a copy
      EXPECT_EQ(std::memcmp(record->Buffer, c.Data, size_t(c.Length)), 0);
    }
    // The record pointer is passed by reference and set to null, so freeing it a second time finds
    // nothing to free.
    FreeMediaSampleRecord(record);
    EXPECT_EQ(record, nullptr);
    FreeMediaSampleRecord(record);  // already empty: nothing
  }
  // With false, the record keeps the caller's pointer rather than a copy; here that pointer comes
  // from AllocMediaSampleBuffer.
  uint8_t* adopted = AllocMediaSampleBuffer(4);
  PKVXMediaSample record = CreateMediaSampleRecord(false, adopted, 4, 0, 0, 0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Buffer, adopted);
  FreeMediaSampleRecord(record);
}

// Each boolean sets one bit: the first 1, the second 2, the third 4; so (true, false, true) gives
// 1 + 4 = 5.
TEST(MediaSample, FlagsComeFromTheThreeBooleans) {
  EXPECT_EQ(MakeMediaSampleFlags(false, false, false), 0);
  EXPECT_EQ(MakeMediaSampleFlags(true, false, false), 1);
  EXPECT_EQ(MakeMediaSampleFlags(false, true, false), 2);
  EXPECT_EQ(MakeMediaSampleFlags(true, false, true), 5);
  EXPECT_EQ(MakeMediaSampleFlags(true, true, true), 7);
}

// The factory's empty queue must write the queue_empty form. A queue built from queue_two must
// hold both samples and write the same bytes back. The second sample's times, -10000 and 2^40,
// exercise a negative value and one beyond 32 bits.
TEST(MediaSampleQueue, GoldenQueuesAreReadThenWrittenIdentically) {
  TKVXMediaSampleQueueFactory factory;
  const auto empty = factory.CreateMediaSampleQueue();
  EXPECT_EQ(Supports<IKVXSerializable>(empty)->Serialize(), AsText(MediaGolden("queue_empty")));

  const std::string two = AsText(MediaGolden("queue_two"));
  const auto queue = Supports<IKVXMediaSampleQueue>(factory.CreateObject(two));
  ASSERT_TRUE(queue);
  ASSERT_EQ(queue->Count(), 2);
  EXPECT_EQ(DataOf(*queue->GetItem(0)), "abc");
  EXPECT_EQ(queue->GetItem(1)->SampleTime(), -10000);
  EXPECT_EQ(queue->GetItem(1)->EndTime(), int64_t(1) << 40);
  EXPECT_EQ(queue->GetItem(1)->Length(), 17);
  EXPECT_EQ(Supports<IKVXSerializable>(queue)->Serialize(), two);
  EXPECT_THROW(queue->GetItem(2), EKVXListError);
}

// Pop returns null on an empty queue and takes from the front. Pushing the same object twice
// stores two entries, so three pushes need three pops.
TEST(MediaSampleQueue, PopTakesTheFrontAndNeverWaits) {
  const auto queue = NewMediaSampleQueue();
  EXPECT_EQ(queue->Pop(), nullptr);
  const auto a = MakeKVX<TKVXMediaSampleObj>(1, 1, 2, 1);
  const auto b = MakeKVX<TKVXMediaSampleObj>(1, 3, 4, 1);
  queue->Push(a);
  queue->Push(b);
  queue->Push(a);  // the same sample twice stays twice
  EXPECT_EQ(queue->Count(), 3);
  EXPECT_EQ(queue->Pop(), TKVXPtr<IKVXMediaSample>(a));
  EXPECT_EQ(queue->Pop(), TKVXPtr<IKVXMediaSample>(b));
  EXPECT_EQ(queue->Pop(), TKVXPtr<IKVXMediaSample>(a));
  EXPECT_EQ(queue->Pop(), nullptr);
}

// A queue form is a 32-bit count at offset 0, then each sample as a 32-bit length followed by its
// sample form. So "second length cut" stops 2 bytes into the second length: 4 (count) + 4 (first
// length) + 24 (the abc sample) + 2.
TEST(MediaSampleQueue, DamagedFormsRaiseAReadErrorAndChangeNothing) {
  const std::string two = AsText(MediaGolden("queue_two"));
  auto withInt = [&](size_t AAt, int32_t AValue) { return WithInt32At(two, AAt, AValue); };
  const TFormCase cases[] = {
      {"empty", ""},
      {"count cut", two.substr(0, 3)},
      {"count -1", withInt(0, -1)},
      {"count 2^31-1", withInt(0, 0x7FFFFFFF)},
      {"count beyond what the bytes hold", withInt(0, 3)},
      {"first length -1", withInt(4, -1)},
      {"first length past the end", withInt(4, 0x10000)},
      {"second sample cut", two.substr(0, two.size() - 1)},
      {"second length cut", two.substr(0, 4 + 4 + 24 + 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto queue = NewMediaSampleQueue();
    // One sample already in the queue lets the check below show that a failed read leaves the
    // count at 1.
    queue->Push(MakeKVX<TKVXMediaSampleObj>(1, 1, 2, 1));
    try {
      Supports<IKVXSerializable>(queue)->Unserialize(c.Form);
      ADD_FAILURE() << "accepted";
    } catch (const EKVXStreamReadError& e) {
      // The read error must name the media sample queue in its message.
      EXPECT_NE(std::string(e.what()).find("media sample queue"), std::string::npos) << e.what();
    }
    EXPECT_EQ(queue->Count(), 1);
  }
}

// Both registrations are needed before the generic factory can build a sample or a queue from an
// interface name. Each factory's GUID is the IID of the interface it builds.
TEST(MediaSampleFactories, ContentFactoriesRebuildSamplesAndQueuesByName) {
  RegisterCommRemoteInterfaces();
  RegisterMediaUnits();
  const auto registry = GetGenericUnserializedObjectFactory();
  const auto sample = Supports<IKVXMediaSample>(
      registry->CreateObject("IKVXMediaSample", AsText(MediaGolden("sample_abc"))));
  ASSERT_TRUE(sample);
  EXPECT_EQ(DataOf(*sample), "abc");
  const auto queue = Supports<IKVXMediaSampleQueue>(
      registry->CreateObject("IKVXMediaSampleQueue", AsText(MediaGolden("queue_two"))));
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->Count(), 2);
  EXPECT_EQ(MakeKVX<TKVXMediaSampleFactory>()->GetGUID(), IKVXMediaSample::IID);
  EXPECT_EQ(MakeKVX<TKVXMediaSampleQueueFactory>()->GetGUID(), IKVXMediaSampleQueue::IID);
}

// The clock counts milliseconds from 1000, and stamps are 10000 units per millisecond measured
// from when the stamper was made; 55 is the sample duration in milliseconds.
struct MediaSampleTimeStamper : ::testing::Test {
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>(1000);
  TKVXPtr<TKVXMediaSampleTimeStamper> Stamper =
      MakeKVX<TKVXMediaSampleTimeStamper>(NewChronometer(Clock), 55);
  TKVXPtr<IKVXMediaSample> Stamp() {
    auto sample = MakeKVX<TKVXMediaSampleObj>(1, 0, 0, 1);
    Stamper->TimeStamp(sample);
    return sample;
  }
};

// 3 ms after the start the stamp is 3 × 10000 = 30000. A second stamp in the same millisecond
// takes the last stamp + 1, and an elapsed time of 0 gives 1. The end time is the start plus
// duration × 10000: 55 gives 550000, and after SetSampleDuration(16) it is 160000.
TEST_F(MediaSampleTimeStamper, StampsStrictlyIncreaseFromOne) {
  const auto first = Stamp();  // before the first millisecond: 1, not 0
  EXPECT_EQ(first->SampleTime(), 1);
  EXPECT_EQ(first->EndTime(), 1 + 550000);
  Clock->Advance(3);
  const auto t = Stamp();
  const auto t1 = Stamp();  // the same millisecond
  EXPECT_EQ(t->SampleTime(), 30000);
  EXPECT_EQ(t1->SampleTime(), 30001);
  EXPECT_EQ(t1->EndTime(), 30001 + 550000);
  Stamper->SetSampleDuration(16);
  Clock->Advance(1);
  const auto later = Stamp();
  EXPECT_EQ(later->SampleTime(), 40000);
  EXPECT_EQ(later->EndTime(), 40000 + 160000);
}

}  // namespace
}  // namespace kvx
