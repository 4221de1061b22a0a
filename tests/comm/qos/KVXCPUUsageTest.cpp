/*
 * Checks the CPU load chain from parsing to limiting. The aggregate cpu line of a proc-stat file
 * is parsed into total and idle times, and two samples are turned into a busy percentage. Video
 * pixel counts map to limit levels. A usage manager raises and lowers one shared limit for its
 * limiters from per-second samples. The last group drives the CPU manager on a manual clock and
 * scheduler thread: it samples once per second, tells listeners on the main thread, and stops
 * sampling once released.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "KVXTestLogCapture.h"
#include "KVXTestTempDir.h"
#include "KVXThreadsTestUtils.h"
#include "comm/qos/KVXCPUManager.h"
#include "comm/qos/KVXCPUUsage.h"
#include "comm/qos/KVXCPUUsageManagerImpl.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Resolves a name under the fixtures directory of the test source tree, so the tests do not depend
// on the working directory.
fs::path Fixture(const std::string& AName) {
  return fs::path(KVX_TEST_SOURCE_DIR) / "comm/qos/fixtures" / AName;
}

TEST(ProcStat, ReadsTheAggregateLine) {
  struct Case {
    const char* Text;
    bool Valid;
    uint64_t Total, Idle;
  };
  // Each case gives the expected validity and, when valid, Total and Idle. In the second case
  // Total 36 is the sum of the first eight fields 1..8, so the two trailing 900 fields are not
  // counted; Idle 9 is the fourth plus the fifth field (4 + 5), and text after the first line is
  // ignored. Refused inputs: fewer than four fields, a non-numeric or negative field, a per-core
  // line, a cpu line that is not first, empty text, a sum past uint64_t and a field beyond its
  // range.
  for (const Case c :
       {Case{"cpu  1 2 3 4\n", true, 10, 4},
        Case{"cpu\t1 2 3 4 5 6 7 8 900 900\ncpu0 1", true, 36, 9}, Case{"cpu 1 2 3\n", false, 0, 0},
        Case{"cpu0 1 2 3 4\n", false, 0, 0}, Case{"cpu 1 2 x 4\n", false, 0, 0},
        Case{"cpu 1 2 3 -4\n", false, 0, 0}, Case{"intr 5\ncpu 1 2 3 4\n", false, 0, 0},
        Case{"", false, 0, 0}, Case{"cpu 18446744073709551615 1 0 0\n", false, 0, 0},
        Case{"cpu 99999999999999999999 1 0 0\n", false, 0, 0}}) {
    const auto times = ParseProcStatCPULine(c.Text);
    ASSERT_EQ(times.has_value(), c.Valid) << c.Text;
    if (!times) continue;
    EXPECT_EQ(times->Total, c.Total) << c.Text;
    EXPECT_EQ(times->Idle, c.Idle) << c.Text;
  }
}

TEST(ProcStat, UsageBetweenSamplesKeepsTheLastValueOnBadInput) {
  test::TTempDir dir;
  const fs::path stat = dir.Path / "stat";
  // The sampler rereads the file at its path on each Sample, so overwriting the copy changes what
  // the next call sees.
  TKVXCPUUsageSampler sampler(stat);
  auto sample = [&](const char* AFixture) {
    fs::copy_file(Fixture(AFixture), stat, fs::copy_options::overwrite_existing);
    return sampler.Sample();
  };
  // The first sample has no predecessor and measures from zero: 1700 of 10100 is 16.8 %, expected
  // as 17.
  EXPECT_EQ(sample("proc_stat_a.txt"), 17);      // since boot: 1700 busy of 10100
  EXPECT_EQ(sample("proc_stat_b.txt"), 65);      // 1300 busy of 2000
  EXPECT_EQ(sample("proc_stat_short.txt"), 65);  // a short line keeps the last value
  EXPECT_EQ(sample("proc_stat_b.txt"), 65);      // no time passed
  EXPECT_EQ(sample("proc_stat_a.txt"), 65);      // counters went back: a new start
  EXPECT_EQ(sample("proc_stat_c.txt"), 50);      // 500 busy of 1000 since then
  // Once the file is gone reading fails, and as with the bad inputs above the previous 50 is
  // returned.
  fs::remove(stat);
  EXPECT_EQ(sampler.Sample(), 50);  // no file
}

TEST(ProcStat, ProcessWideValue) {
  test::TTempDir dir;
  const fs::path stat = dir.Path / "stat";
  fs::copy_file(Fixture("proc_stat_a.txt"), stat);
  // The process-wide sampler keeps its path in shared state, so the test restores the real proc
  // file afterwards and only bounds the live reading to 0..100.
  SetGlobalCPUStatPath(stat);
  // The value after the second call is the difference between the a and b fixtures, 1300 busy of
  // 2000, as in the sampler test above.
  SampleGlobalCPUUsage();
  fs::copy_file(Fixture("proc_stat_b.txt"), stat, fs::copy_options::overwrite_existing);
  SampleGlobalCPUUsage();
  EXPECT_EQ(GetTotalCPUUsage(), 65.0);
  SetGlobalCPUStatPath("/proc/stat");
  SampleGlobalCPUUsage();
  EXPECT_GE(GetTotalCPUUsage(), 0.0);
  EXPECT_LE(GetTotalCPUUsage(), 100.0);
}

TEST(CPUUsageLevels, FromPixelCountsAndToTexts) {
  struct Case {
    int64_t Pixels;
    KVXCPUUsageLimit Level;
  };
  // Each upper bound is inclusive: 19200 still gives cuLimitALot and 19201 the next level, and so
  // on up to 921600. Zero falls in the lowest band and any count above the last bound gives
  // cuNoLimit.
  for (const Case c :
       {Case{0, KVXCPUUsageLimit::cuLimitALot}, Case{19200, KVXCPUUsageLimit::cuLimitALot},
        Case{19201, KVXCPUUsageLimit::cuLimitQuiteALot},
        Case{76800, KVXCPUUsageLimit::cuLimitQuiteALot},
        Case{76801, KVXCPUUsageLimit::cuLimitABitMore},
        Case{307200, KVXCPUUsageLimit::cuLimitABitMore},
        Case{307201, KVXCPUUsageLimit::cuLimitABit}, Case{921600, KVXCPUUsageLimit::cuLimitABit},
        Case{921601, KVXCPUUsageLimit::cuNoLimit}})
    EXPECT_EQ(VideoPixelCountToLevel(c.Pixels), c.Level) << c.Pixels;
  // Without a translation the identifiers stand for the texts.
  EXPECT_EQ(VideoLimitToText(static_cast<uint8_t>(KVXCPUUsageLimit::cuNoLimit)),
            "RSQoSDescLimitAuto");
  EXPECT_EQ(VideoLimitToText(static_cast<uint8_t>(KVXCPUUsageLimit::cuLimitALot)),
            "RSQoSDescLimitALot");
  // A level value outside the enumeration yields an empty text.
  EXPECT_EQ(VideoLimitToText(5), "");
}

// Records every level it is told, in order; its current limit is the last one told, or cuNoLimit
// before any.
class TLimiter : public TKVXInterfacedObject, public virtual IKVXCPUUsageLimiter {
 public:
  std::vector<KVXCPUUsageLimit> Levels;
  KVXCPUUsageLimit GetCPUUsageLimit() override {
    return Levels.empty() ? KVXCPUUsageLimit::cuNoLimit : Levels.back();
  }
  void SetCPUUsageLimit(KVXCPUUsageLimit ALevel) override { Levels.push_back(ALevel); }
};

// One sample a second, as the CPU manager gives them.
struct CPUUsageManager : ::testing::Test {
  TKVXPtr<TKVXCPUUsageManager> Manager = MakeKVX<TKVXCPUUsageManager>();
  TKVXPtr<TLimiter> Limiter = MakeKVX<TLimiter>();
  // Add tells the limiter the current level at once, which is why its Levels start with cuNoLimit
  // in the tests below.
  void SetUp() override { Manager->Add(Limiter); }

  struct Row {
    int Samples;
    double Usage;
    KVXCPUUsageLimit LevelAfter;
  };
  // Feeds each row's usage Samples times, always with a good CPU state, and checks the level after
  // the row. The second count in the failure message is the running sum of Samples.
  void Run(std::initializer_list<Row> ARows) {
    int second = 0;
    for (const Row& r : ARows) {
      for (int i = 0; i < r.Samples; ++i) Manager->HandleCpuResults({r.Usage, TCPUState::cpuGood});
      second += r.Samples;
      EXPECT_EQ(Manager->GetCurCPUUsageLimit(), r.LevelAfter) << "after " << second << " s";
    }
  }
};

TEST_F(CPUUsageManager, RaisesStepByStepAndLowersAfterThePauses) {
  // Here the saturated samples raise one step at seconds 3, 6 and 9. With a single limiter the
  // level stops at cuLimitQuiteALot. After the load drops, lowering comes at seconds 24, 27 and
  // 30.
  Run({{2, 99, KVXCPUUsageLimit::cuNoLimit},
       {1, 99, KVXCPUUsageLimit::cuLimitABit},  // 3 s of saturation
       {2, 99, KVXCPUUsageLimit::cuLimitABit},
       {1, 99, KVXCPUUsageLimit::cuLimitABitMore},
       {2, 99, KVXCPUUsageLimit::cuLimitABitMore},
       {1, 99, KVXCPUUsageLimit::cuLimitQuiteALot},
       {10, 99, KVXCPUUsageLimit::cuLimitQuiteALot},  // the top level needs more than 8 limiters
       {4, 10, KVXCPUUsageLimit::cuLimitQuiteALot},
       {1, 10, KVXCPUUsageLimit::cuLimitABitMore},  // 15 s after the last raise
       {2, 10, KVXCPUUsageLimit::cuLimitABitMore},
       {1, 10, KVXCPUUsageLimit::cuLimitABit},  // then every 3 s
       {2, 10, KVXCPUUsageLimit::cuLimitABit},
       {1, 10, KVXCPUUsageLimit::cuNoLimit},
       {5, 10, KVXCPUUsageLimit::cuNoLimit}});
  // The limiter hears the initial cuNoLimit from Add and then each change once; samples that leave
  // the level unchanged send nothing.
  EXPECT_EQ(Limiter->Levels,
            (std::vector<KVXCPUUsageLimit>{
                KVXCPUUsageLimit::cuNoLimit, KVXCPUUsageLimit::cuLimitABit,
                KVXCPUUsageLimit::cuLimitABitMore, KVXCPUUsageLimit::cuLimitQuiteALot,
                KVXCPUUsageLimit::cuLimitABitMore, KVXCPUUsageLimit::cuLimitABit,
                KVXCPUUsageLimit::cuNoLimit}));
}

TEST_F(CPUUsageManager, TopLevelNeedsManyLimitersAndLowersSoonerFromIt) {
  std::vector<TKVXPtr<TLimiter>> more;
  // Eight more limiters make nine in all, enough for the top level.
  for (int i = 0; i < 8; ++i) {
    more.push_back(MakeKVX<TLimiter>());
    Manager->Add(more.back());
  }
  // Three saturated samples after reaching cuLimitQuiteALot at second 9 give cuLimitALot at 12,
  // and the first step down comes at second 17.
  Run({{9, 99, KVXCPUUsageLimit::cuLimitQuiteALot},
       {3, 99, KVXCPUUsageLimit::cuLimitALot},
       {4, 10, KVXCPUUsageLimit::cuLimitALot},
       {1, 10, KVXCPUUsageLimit::cuLimitQuiteALot}});  // 5 s after reaching the top
  // The added limiters follow the level too, not only the first one.
  EXPECT_EQ(more.back()->Levels.back(), KVXCPUUsageLimit::cuLimitQuiteALot);
}

TEST_F(CPUUsageManager, NothingMovesBetweenTheThresholds) {
  // Usage of 94 for 30 s, and one 97.9 sample after it, leave the level where the saturation put
  // it.
  Run({{3, 99, KVXCPUUsageLimit::cuLimitABit},
       {30, 94, KVXCPUUsageLimit::cuLimitABit},
       {1, 97.9, KVXCPUUsageLimit::cuLimitABit}});
}

TEST_F(CPUUsageManager, MinimumLiftsTheLevelAtTheNextSample) {
  // Setting a minimum does not tell the limiters by itself; the next sample lifts the level to it.
  Manager->SetMinCPUUsageLimit(KVXCPUUsageLimit::cuLimitABitMore);
  EXPECT_EQ(Manager->GetMinCPUUsageLimit(), KVXCPUUsageLimit::cuLimitABitMore);
  EXPECT_EQ(Limiter->Levels.size(), 1u);  // told at Add only
  // Low usage for 20 more seconds does not lower it below the minimum.
  Run({{1, 10, KVXCPUUsageLimit::cuLimitABitMore}, {20, 10, KVXCPUUsageLimit::cuLimitABitMore}});
  EXPECT_EQ(Limiter->Levels.back(), KVXCPUUsageLimit::cuLimitABitMore);
  Manager->SetMinCPUUsageLimit(KVXCPUUsageLimit::cuNoLimit);
  // Once the minimum is cleared, the level steps down at the first sample and again three samples
  // later.
  Run({{1, 10, KVXCPUUsageLimit::cuLimitABit},
       {2, 10, KVXCPUUsageLimit::cuLimitABit},
       {1, 10, KVXCPUUsageLimit::cuNoLimit}});
}

TEST_F(CPUUsageManager, QosCPUOffFreezesTheLevel) {
  Run({{3, 99, KVXCPUUsageLimit::cuLimitABit}});
  // With CPU QoS off neither usage nor a new minimum moves the level. The minimum set meanwhile
  // applies at the first sample after it is turned back on, even at zero usage.
  Manager->SetQosCPU(false);
  Manager->SetMinCPUUsageLimit(KVXCPUUsageLimit::cuLimitALot);
  Run({{30, 100, KVXCPUUsageLimit::cuLimitABit}, {30, 0, KVXCPUUsageLimit::cuLimitABit}});
  Manager->SetQosCPU(true);
  Run({{1, 0, KVXCPUUsageLimit::cuLimitALot}});
}

TEST_F(CPUUsageManager, LimitersAreToldOnceAddedAndUntilRemoved) {
  Run({{3, 99, KVXCPUUsageLimit::cuLimitABit}});
  const auto late = MakeKVX<TLimiter>();
  // Adding the same limiter twice tells it once, with the current level.
  Manager->Add(late);
  Manager->Add(late);
  EXPECT_EQ(late->Levels, std::vector<KVXCPUUsageLimit>{KVXCPUUsageLimit::cuLimitABit});
  // A removed limiter keeps the level it was last told, while the others follow the next raise.
  Manager->Remove(Limiter);
  Run({{3, 99, KVXCPUUsageLimit::cuLimitABitMore}});
  EXPECT_EQ(late->Levels.back(), KVXCPUUsageLimit::cuLimitABitMore);
  EXPECT_EQ(Limiter->Levels.back(), KVXCPUUsageLimit::cuLimitABit);
}

// Records each status and whether every call so far came on the main thread.
class TCPUAware : public TKVXInterfacedObject, public virtual IKVXCPUAware {
 public:
  std::vector<TKVXCPUStatus> Statuses;
  bool OnMainThread = true;
  void HandleCpuResults(const TKVXCPUStatus& AStatus) override {
    OnMainThread = OnMainThread && IsMainThread();
    Statuses.push_back(AStatus);
  }
};

struct CPUManager : ::testing::Test {
  // Sampling is driven by this manual clock through the scheduler thread; nothing is sampled until
  // the clock advances.
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  // The sampler hands out 99, 98 and 12.5 in turn, rotating the deque, and counts each call in
  // Sampled.
  std::deque<double> Usages{99, 98, 12.5};
  int Sampled = 0;
  TKVXPtr<TKVXCPUManager> Manager = MakeKVX<TKVXCPUManager>(Scheduler, [this] {
    ++Sampled;
    const double u = Usages.front();
    Usages.push_back(Usages.front());
    Usages.pop_front();
    return u;
  });
  TKVXPtr<TCPUAware> Listener = MakeKVX<TCPUAware>();

  // The manager is released before the scheduler shuts down, and the main loop is drained so no
  // posted notification outlives the fixture.
  void TearDown() override {
    Manager = nullptr;
    Scheduler->Shutdown();
    testing::DrainMainLoop();
  }
  // Moves the clock one second and pumps the main loop until the sampler has run once more; a
  // timeout fails the test.
  void Second() {
    const int before = Sampled;
    Clock->Advance(1000);
    ASSERT_TRUE(testing::PumpUntil([&] { return Sampled > before; }));
  }
};

TEST_F(CPUManager, SamplesEverySecondOnTheMainThreadAndTellsListeners) {
  test::TLogCapture log;
  // The second Add of the same listener is ignored: three seconds give three statuses, not six.
  Manager->Add(Listener);
  Manager->Add(Listener);
  Second();
  Second();
  Second();
  ASSERT_EQ(Listener->Statuses.size(), 3u);
  EXPECT_TRUE(Listener->OnMainThread);
  EXPECT_EQ(Listener->Statuses[0].CPUState, TCPUState::cpuBad);  // above 98
  EXPECT_EQ(Listener->Statuses[1].CPUState, TCPUState::cpuGood);
  // After the third sample the manager holds the latest value, 12.5, and its state.
  EXPECT_EQ(Manager->GetUsage(), 12.5);
  EXPECT_EQ(Manager->GetState(), TCPUState::cpuGood);
  int lines = 0;
  for (const auto& line : log.Lines()) lines += line.find("CPU usage=") != std::string::npos;
  EXPECT_EQ(lines, 1);  // the first tick of every 300

  // After Remove the fourth sample reaches the listener no more.
  Manager->Remove(Listener);
  Second();
  EXPECT_EQ(Listener->Statuses.size(), 3u);
}

TEST_F(CPUManager, StopsWithItsOwner) {
  Second();
  // Releasing the manager stops its sampling: five more seconds on the clock add nothing to the
  // single sample.
  Manager = nullptr;
  Clock->Advance(5000);
  ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::seconds(10)));
  testing::DrainMainLoop();
  EXPECT_EQ(Sampled, 1);
}

}  // namespace
}  // namespace kvx
