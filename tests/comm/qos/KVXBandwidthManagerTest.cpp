/*
 * Checks how the bandwidth manager splits each direction's analysed bandwidth among its registered
 * consumers after a reserve set by the network state. It also checks how the QoS score evaluator
 * turns a stream of 100 ms results into per-minute scores written to the log. A recording consumer
 * stands in for real ones: the manager offers it a share, it answers how much it took, and what it
 * leaves passes to the next consumer of that direction.
 */
#include "comm/qos/KVXBandwidthManagerImpl.h"

#include <gtest/gtest.h>

#include <functional>

#include "KVXTestLogCapture.h"
#include "comm/qos/KVXQoSScoreEvaluator.h"
#include "comm/qos/KVXQosNetworkInfo.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Keeps the offers; consumes what Consume answers for the offer (all of it by default).
class TConsumer : public TKVXInterfacedObject, public virtual IKVXBandwidthConsumer {
 public:
  std::function<uint32_t(uint32_t)> Consume = [](uint32_t AOffer) { return AOffer; };
  std::vector<TKVXNetworkFlowAnalysis> Offers;
  uint32_t UpdateConsumedBandwidth(const TKVXNetworkFlowAnalysis& ABandwidth) override {
    Offers.push_back(ABandwidth);
    return Consume(ABandwidth.Max);
  }
  // 0 when nothing has been offered yet.
  uint32_t LastOffer() const { return Offers.empty() ? 0 : Offers.back().Max; }
};

TEST(BandwidthReserve, RoundsTheExactValueHalfToEven) {
  struct Case {
    uint32_t Max, Reserve, Available;
  };
  // Exact values: 10 × 85 % = 8.5 rounds to 8, 30 × 85 % = 25.5 to 26, 50 × 75 % = 37.5 to 38, 2 ×
  // 75 % = 1.5 to 2, and 4294967295 × 75 % = 3221225471.25 to 3221225471.
  for (const Case c : {Case{100000, 15, 85000}, Case{100000, 25, 75000}, Case{10, 15, 8},
                       Case{30, 15, 26}, Case{50, 25, 38}, Case{2, 25, 2},
                       Case{4294967295u, 0, 4294967295u}, Case{4294967295u, 25, 3221225471u}})
    EXPECT_EQ(BandwidthAfterReserve(c.Max, c.Reserve), c.Available) << c.Max << " " << c.Reserve;
  EXPECT_EQ(BandwidthReservePercent(nsOptimal), 0u);
  EXPECT_EQ(BandwidthReservePercent(nsMedium), 15u);
  EXPECT_EQ(BandwidthReservePercent(nsBad), 25u);
}

struct BandwidthManager : ::testing::Test {
  TKVXPtr<TKVXBandwidthManager> Manager = MakeKVX<TKVXBandwidthManager>();
  TKVXPtr<TConsumer> First = MakeKVX<TConsumer>();
  TKVXPtr<TConsumer> Second = MakeKVX<TConsumer>();
  void Upload(uint32_t AMax, uint8_t AState) {
    // The download side is 0 at optimal, so download consumers would be offered 0; the last two
    // arguments are passed as 0.
    Manager->HandleQoSResults({AMax, AState}, {0, nsOptimal}, 0, 0);
  }
};

TEST_F(BandwidthManager, SharesWhatIsLeftAfterTheReserveInOrder) {
  Manager->Add(First, TKVXBandwidthDirection::bwUpload);
  Manager->Add(Second, TKVXBandwidthDirection::bwUpload);
  First->Consume = [](uint32_t) { return 10000u; };
  // Medium reserves 15 %, leaving 85000; each consumer is offered what is left divided by the
  // consumers still to serve.
  Upload(100000, nsMedium);
  EXPECT_EQ(First->LastOffer(), 42500u);   // 85000 / 2
  EXPECT_EQ(Second->LastOffer(), 75000u);  // what the first left
  EXPECT_EQ(Second->Offers.back().State, nsMedium);

  // A consumer answering 0 takes nothing: the last one may take everything.
  First->Consume = [](uint32_t) { return 0u; };
  Upload(100000, nsBad);
  // Bad reserves 25 %: 75000 over two is 37500, and taking 0 leaves all 75000 for the second.
  EXPECT_EQ(First->LastOffer(), 37500u);
  EXPECT_EQ(Second->LastOffer(), 75000u);

  // Consuming more than is left does not wrap.
  First->Consume = [](uint32_t) { return 1000000u; };
  Upload(100000, nsOptimal);
  EXPECT_EQ(Second->LastOffer(), 0u);
}

TEST_F(BandwidthManager, CapsDirectionsAndKeepsThemApart) {
  Manager->Add(First, TKVXBandwidthDirection::bwUpload);
  Manager->Add(Second, TKVXBandwidthDirection::bwDownload);
  Manager->SetMaxBw(TKVXBandwidthDirection::bwUpload, 50000);
  EXPECT_EQ(Manager->GetMaxBw(TKVXBandwidthDirection::bwUpload), 50000u);
  // 0 reads as no cap set for download.
  EXPECT_EQ(Manager->GetMaxBw(TKVXBandwidthDirection::bwDownload), 0u);
  Manager->HandleQoSResults({100000, nsOptimal}, {30000, nsBad}, 0, 0);
  EXPECT_EQ(First->LastOffer(), 50000u);
  EXPECT_EQ(Second->LastOffer(), 22500u);                       // no cap: 30000 less 25 %
  Manager->SetMaxBw(TKVXBandwidthDirection::bwUpload, 200000);  // above the analysis: no effect
  Upload(100000, nsOptimal);
  EXPECT_EQ(First->LastOffer(), 100000u);

  Manager->Remove(First);
  Manager->Remove(Second);
  Manager->HandleQoSResults({100000, nsOptimal}, {30000, nsBad}, 0, 0);
  // Removed consumers get no third offer; both keep the two offers from the earlier calls.
  EXPECT_EQ(First->Offers.size(), 2u);
  EXPECT_EQ(Second->Offers.size(), 2u);
  EXPECT_THROW(Manager->Add(First, TKVXBandwidthDirection(2)), EAbort);  // "unknown type"
}

TEST_F(BandwidthManager, DebugLineNamesEachShare) {
  test::TLogCapture log;
  Manager->Add(First, TKVXBandwidthDirection::bwUpload);
  Manager->SetDebug(true);
  First->Consume = [](uint32_t) { return 12800u; };
  Upload(128000, nsOptimal);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);  // one per direction
  // 128000 prints as 1000Kb, so the 12800 taken is 100Kb and 10 %, and the rest is 900Kb and 90 %.
  EXPECT_EQ(lines[0],
            "I TKVXBandwidthManager.AllocBw(bwUpload) max=1000Kb Optimal reserved=0% "
            "unused=900Kb 90% 0=100Kb 10% ");
}

// Every call of the evaluator is one 100 ms QoS result.
struct QoSScoreEvaluator : ::testing::Test {
  test::TLogCapture Log;
  TKVXPtr<TKVXQoSScoreEvaluator> Evaluator = MakeKVX<TKVXQoSScoreEvaluator>("alice");
  void Results(int ACount, uint8_t AUpload, uint8_t ADownload) {
    for (int i = 0; i < ACount; ++i)
      Evaluator->HandleQoSResults({1, AUpload}, {1, ADownload}, 10, 20);
  }
};

TEST_F(QoSScoreEvaluator, FirstLineAfterAMinuteThenEveryMinute) {
  // 600 calls fill one minute at 100 ms each; nothing is logged until the next call.
  Results(600, nsBad, nsOptimal);
  EXPECT_TRUE(Log.Lines().empty());
  Results(1, nsBad, nsOptimal);  // call 600
  ASSERT_EQ(Log.Lines().size(), 1u);
  // A bad upload all minute scores 1 and an optimal download 5; with a single minute logged the
  // global scores equal them.
  EXPECT_EQ(Log.Lines()[0],
            "I QoS connection=[alice] upScore=[1.000000] dlScore=[5.000000] "
            "gUpScore=[1.000000] gDlScore=[5.000000]");

  // One medium result in a 20 s sample makes that third of the minute medium.
  Results(100, nsOptimal, nsOptimal);
  Results(1, nsOptimal, nsMedium);
  Results(498, nsOptimal, nsOptimal);
  ASSERT_EQ(Log.Lines().size(), 1u);
  Results(1, nsOptimal, nsOptimal);  // call 1200
  ASSERT_EQ(Log.Lines().size(), 2u);
  // Upload was optimal throughout, so 5. Download has two optimal thirds and one medium, (5 + 5 +
  // 3) / 3 = 4.333333. The global scores average both minutes: (1 + 5) / 2 = 3 and (5 + 4.333333)
  // / 2 = 4.666667.
  EXPECT_EQ(Log.Lines()[1],
            "I QoS connection=[alice] upScore=[5.000000] dlScore=[4.333333] "
            "gUpScore=[3.000000] gDlScore=[4.666667]");
}

}  // namespace
}  // namespace kvx
