/*
 * Checks the QoS measuring pieces against a manual clock that tests move by hand. The pieces are a
 * sliding-window estimator that turns message lengths into a per-second rate, a history that pairs
 * bandwidth measures with sequence numbers, and a comparator that sums pair distances over a ring.
 * The last is the network diagnosis, which joins two histories and two comparators into a state
 * and an accepted upload. The diagnosis is fed through a helper that stores ideal upload measures
 * and remote download reports under one sequence number, then calls Diagnose, with comparators
 * whose distances the test sets directly.
 */
#include <gtest/gtest.h>

#include "comm/qos/KVXBandwidthHistory.h"
#include "comm/qos/KVXNetworkDiagnosis.h"
#include "comm/qos/KVXRealTimeBandwidthEstimator.h"
#include "comm/qos/KVXRealTimeCurveComparator.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Each test gets its own manual clock; chronometers built from it see time move only when a test
// calls Advance.
struct ManualTime : ::testing::Test {
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>(5000);
  TKVXPtr<IKVXChronometer> NewChrono() { return NewChronometer(Clock); }
};

using RealTimeBandwidthEstimator = ManualTime;

TEST_F(RealTimeBandwidthEstimator, ReadsOverTheWholeWindowThenForgets) {
  TKVXRealTimeBandwidthEstimator estimator(NewChrono());
  EXPECT_EQ(estimator.GetEstimatedBandWidth(), 0);
  estimator.AddMsgLength(10000);
  // 10000 bytes over the 2000 ms window read as 5000 per second; the message still counts at
  // exactly 2000 ms of age and drops out at 2001.
  EXPECT_EQ(estimator.GetEstimatedBandWidth(), 5000);  // the default 2000 ms window
  Clock->Advance(2000);
  EXPECT_EQ(estimator.GetEstimatedBandWidth(), 5000);  // still inside
  Clock->Advance(1);
  EXPECT_EQ(estimator.GetEstimatedBandWidth(), 0);

  // Messages of one millisecond and of later ones; the window slides over them.
  estimator.SetIntervalTime(1000);
  estimator.AddMsgLength(300);
  estimator.AddMsgLength(200);
  Clock->Advance(600);
  estimator.AddMsgLength(1000);
  // With a 1000 ms window the sum 300 + 200 + 1000 reads as 1500 per second; 401 ms later the
  // first two are 1001 ms old and only the 1000 remains.
  EXPECT_EQ(estimator.GetEstimatedBandWidth(), 1500);
  Clock->Advance(401);  // the first two are older than the window
  EXPECT_EQ(estimator.GetEstimatedBandWidth(), 1000);

  // After Reinitialize the next message starts a fresh window.
  estimator.Reinitialize();
  estimator.AddMsgLength(50);
  // 50 over a 1000 ms window reads as 50; the 2000 ms window would have read 25, so the interval
  // set above outlives Reinitialize.
  EXPECT_EQ(estimator.GetEstimatedBandWidth(), 50);
}

TEST(BandwidthHistory, AnswersEachSequenceNumberOnceAndDropsOlderMeasures) {
  TKVXBandwidthHistory history;
  EXPECT_EQ(history.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(1), -1);
  for (int64_t s = 1; s <= 5; ++s) history.AddNewMeasure(int32_t(s * 100), s);
  // Sequence 0 was never added; asking for 3 returns 300 and also drops 1 and 2, so asking for 3
  // or 2 again finds nothing.
  EXPECT_EQ(history.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(0), -1);
  EXPECT_EQ(history.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(3), 300);
  EXPECT_EQ(history.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(3), -1);
  EXPECT_EQ(history.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(2), -1);
  EXPECT_EQ(history.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(9), -1);
  history.AddNewMeasure(1000, 10);
  EXPECT_EQ(history.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(10), 1000);
}

TEST(BandwidthHistory, StaysBoundedWhenThePeerNeverReports) {
  TKVXBandwidthHistory history;
  // Twice the kept count plus ten measures with no lookup in between: the early sequence 5 has
  // been dropped while the newest, n, still answers.
  const int64_t n = 2 * TKVXBandwidthHistory::CKeptMeasures + 10;
  for (int64_t s = 1; s <= n; ++s) history.AddNewMeasure(int32_t(s), s);
  EXPECT_EQ(history.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(5), -1);  // gone
  EXPECT_EQ(history.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(n), int32_t(n));
}

TEST(RealTimeCurveComparator, DistanceOfAPair) {
  struct Case {
    int32_t A, B, Distance;
  };
  // From A of 1500 up the cases follow (B − A) × 100 / A truncated toward zero, e.g. 1500,750
  // gives −50 and 3000,2000 gives −33. For A of 0 and 1499 they match B × 100, and a negative A
  // gives 0. The last pair, 2147482147 × 100 / 1500 = 143165476, fits only when worked out in 64
  // bits.
  for (const Case c : {Case{0, 0, 0}, Case{0, 700, 70000}, Case{1499, 0, 0}, Case{-5, 9000, 0},
                       Case{1500, 750, -50}, Case{2000, 2999, 49}, Case{3000, 2000, -33},
                       Case{0, 2147483647, 2147483647},     // B x 100 clamped
                       Case{1500, 2147483647, 143165476}})  // computed in 64 bits
    EXPECT_EQ(CurveDistance(c.A, c.B), c.Distance) << c.A << " " << c.B;
}

TEST(RealTimeCurveComparator, SumsTheLastPointsOfTheRing) {
  EXPECT_THROW(TKVXRealTimeCurveComparator(1), EAbort);
  TKVXRealTimeCurveComparator comparator(3);
  EXPECT_EQ(comparator.CalcDistanceBetweenCurve(), 0);
  comparator.AddValues(2000, 1000);  // -50
  comparator.AddValues(2000, 3000);  // +50
  comparator.AddValues(2000, 1500);  // -25
  // −50 + 50 − 25; after the fourth pair, of distance 0, the −50 is gone and 50 − 25 + 0 = 25
  // remains.
  EXPECT_EQ(comparator.CalcDistanceBetweenCurve(), -25);
  comparator.AddValues(2000, 2000);  // replaces the first
  EXPECT_EQ(comparator.CalcDistanceBetweenCurve(), 25);
}

// The comparators answer the distances a test sets; the histories are real, so a distance is
// taken only when a report names a sequence number that was sent.
class TFixedComparator : public TKVXInterfacedObject, public virtual IKVXRealTimeCurveComparator {
 public:
  int32_t Distance = 0;
  void AddValues(int32_t, int32_t) override {}
  int32_t CalcDistanceBetweenCurve() override { return Distance; }
};

struct NetworkDiagnosis : ManualTime {
  TKVXPtr<TFixedComparator> High = MakeKVX<TFixedComparator>();
  TKVXPtr<TFixedComparator> Normal = MakeKVX<TFixedComparator>();
  // The chronometer shares the fixture clock, so Advance drives the time the diagnosis measures
  // its windows with.
  TKVXPtr<TKVXNetworkDiagnosis> Diagnosis = MakeKVX<TKVXNetworkDiagnosis>(
      MakeKVX<TKVXBandwidthHistory>(), MakeKVX<TKVXBandwidthHistory>(), High, Normal, NewChrono());
  int64_t Seq = 0;

  // A report of each priority for a new sequence number, then the diagnosis.
  TNetworkState Report(int32_t AHighDistance, int32_t ANormalDistance,
                       int32_t AHighReceived = 60000, int32_t ANormalReceived = 40000) {
    High->Distance = AHighDistance;
    Normal->Distance = ANormalDistance;
    ++Seq;
    // Ideal measures go in before the remote downloads of the same sequence number, so each report
    // finds its counterpart.
    Diagnosis->AddIdealHighPriorityUploadMeasure(90000, Seq);
    Diagnosis->AddIdealNormalPriorityUploadMeasure(50000, Seq);
    Diagnosis->SetLastHighPriorityRemoteDownload(AHighReceived, Seq);
    Diagnosis->SetLastNormalPriorityRemoteDownload(ANormalReceived, Seq);
    return Diagnosis->Diagnose();
  }
};

TEST_F(NetworkDiagnosis, StateFromTheCurveDistances) {
  struct Row {
    int32_t High, Normal;
    uint32_t AdvanceMs;  // before the report
    TNetworkState State;
  };
  // From the rows: a high distance below −25 is congestion and bad, and a normal distance below
  // −50 is medium. A high distance above 25 stays bad until 5000 ms after a congestion. The
  // advances 4999, 0 and 1 put the last row exactly 5000 ms after the −26 row, where 26 with −51
  // gives optimal although 25 with −51 gave medium.
  const Row rows[] = {
      {0, 0, 0, nsOptimal},     {25, 0, 0, nsOptimal},
      {26, 0, 0, nsOptimal},  // no congestion yet
      {-25, -50, 0, nsOptimal}, {-25, -51, 0, nsMedium},
      {25, -51, 0, nsMedium},   {-26, 0, 0, nsBad},       // congestion
      {26, 0, 4999, nsBad},                               // ahead, within 5000 ms of it
      {25, 0, 0, nsOptimal},    {26, -51, 1, nsOptimal},  // 5000 ms after it
  };
  int line = 0;
  for (const Row& r : rows) {
    Clock->Advance(r.AdvanceMs);
    EXPECT_EQ(Report(r.High, r.Normal), r.State) << "row " << line++;
  }
}

TEST_F(NetworkDiagnosis, AcceptedUploadFallsToWhatThePeerReceivedThenGrowsBack) {
  EXPECT_EQ(Report(0, 0), nsOptimal);
  // Before any congestion the accepted upload is the no-limit value.
  EXPECT_EQ(Diagnosis->GetMaxEstimatedAcceptedUpload(), 2147483647u);

  EXPECT_EQ(Report(-60, 0, 60000, 40000), nsBad);
  // A congestion sets it to what the peer reported receiving, 60000 + 40000.
  EXPECT_EQ(Diagnosis->GetMaxEstimatedAcceptedUpload(), 100000u);

  Clock->Advance(100);
  EXPECT_EQ(Report(0, 0), nsOptimal);
  EXPECT_EQ(Diagnosis->GetMaxEstimatedAcceptedUpload(), 100000u + 1031);

  Clock->Advance(9900);
  Diagnosis->Diagnose();  // no new report: the last distances hold
  EXPECT_EQ(Diagnosis->GetMaxEstimatedAcceptedUpload(), 100000u + 2062);

  Clock->Advance(109999);  // 119999 ms after the congestion
  Diagnosis->Diagnose();
  const uint32_t top = Diagnosis->GetMaxEstimatedAcceptedUpload();
  EXPECT_GT(top, 100000u + 4000000);
  // The reading at 119999 ms after the congestion still grows, while those at 120000 and 170000 ms
  // equal it, so growth has stopped by then.
  for (uint32_t later : {1u, 50000u}) {
    Clock->Advance(later);
    Diagnosis->Diagnose();
    EXPECT_EQ(Diagnosis->GetMaxEstimatedAcceptedUpload(), top);
  }

  // A new congestion starts again from what the peer then received.
  EXPECT_EQ(Report(-30, 0, 5000, 0), nsBad);
  // 5000 + 0 received replaces the grown value of over 4100000 at once.
  EXPECT_EQ(Diagnosis->GetMaxEstimatedAcceptedUpload(), 5000u);
}

TEST_F(NetworkDiagnosis, GrowthNeverPassesTheNoLimitValue) {
  EXPECT_EQ(Report(-30, 0, 2147483647, 0), nsBad);
  Clock->Advance(100);
  Report(0, 0);
  // The peer reported 2147483647 + 0, already the no-limit value; growth 100 ms later is held
  // there.
  EXPECT_EQ(Diagnosis->GetMaxEstimatedAcceptedUpload(), 2147483647u);
}

}  // namespace
}  // namespace kvx
