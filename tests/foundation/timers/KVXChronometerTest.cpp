/*
 * Checks that a chronometer on a manual clock near the top of the 32-bit tick counter measures
 * across the wrap, reads zero when stopped, and starts its measure again on a second Start.
 */
#include "foundation/timers/KVXChronometer.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(KVXChronometer, MeasuresAcrossTheTickCounterWrap) {
  auto clock = MakeKVX<TKVXManualClock>(0xFFFFFF00u);
  auto chrono = NewChronometer(clock);
  EXPECT_TRUE(chrono->IsStopped());
  EXPECT_EQ(chrono->GetElapsedTime(), 0);
  EXPECT_EQ(chrono->Stop(), 0);
  chrono->Start();
  clock->Advance(0x200);  // the counter wraps to 0x100
  EXPECT_EQ(clock->TickCount(), 0x100u);
  // (0x100 - 0xFFFFFF00) modulo 2^32 = 0x200, so the wrap does not distort the result.
  EXPECT_EQ(chrono->GetElapsedTime(), 0x200);
  EXPECT_EQ(chrono->Stop(), 0x200);
  EXPECT_TRUE(chrono->IsStopped());
  EXPECT_EQ(chrono->GetElapsedTime(), 0);
  chrono->Start();
  clock->Advance(5);
  chrono->Start();  // restarts the measure
  clock->Advance(3);
  EXPECT_EQ(chrono->GetElapsedTime(), 3);
}

}  // namespace
}  // namespace kvx
