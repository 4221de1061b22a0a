/*
 * Checks TLogItem::ToString, which renders one record as a time stamp, a padded level label, the
 * class name and the message, optionally with colour escapes around the label only. The tests pin
 * the exact layout for every level, the indent given to continuation lines, how escape sequences
 * inside the message are filtered, that GetNewByCopy keeps every field, and how FormatLogTime
 * treats a time just before the epoch.
 */
#include "foundation/logging/KVXLogItem.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kvx {
namespace {

using namespace std::chrono;

// 2025-12-04T16:14:14.123Z
TKVXLogTime SampleTime() {
  // The instant has a nonzero millisecond part, so the three-digit fraction shows in the output.
  return system_clock::time_point(seconds(1764864854)) + milliseconds(123);
}

TLogItem Item(TKVXLogLevel level, std::string msg, std::string cls = "TFoo") {
  return TLogItem(level, 42, SampleTime(), {}, std::move(msg), std::move(cls));
}

TEST(TLogItem, PlainLineLayout) {
  EXPECT_EQ(Item(lvInfo, "Connected").ToString(false),
            "2025-12-04T16:14:14.123Z INFO  TFoo Connected");
  // Labels are padded to five characters, so INFO and WARN carry a trailing space and the class
  // column lines up for every level.
  struct {
    TKVXLogLevel level;
    const char* label;
  } cases[] = {{lvDebug, "DEBUG"},
               {lvInfo, "INFO "},
               {lvWarning, "WARN "},
               {lvError, "ERROR"},
               {lvFatal, "FATAL"}};
  for (const auto& c : cases)
    EXPECT_EQ(Item(c.level, "m", "-").ToString(false),
              std::string("2025-12-04T16:14:14.123Z ") + c.label + " - m");
}

TEST(TLogItem, ColouredLabels) {
  // The escapes wrap exactly the five-character label, padding included, with the reset right
  // after it; the rest of the line matches the plain layout.
  const std::string t = "2025-12-04T16:14:14.123Z ";
  EXPECT_EQ(Item(lvError, "x").ToString(true), t + "\x1B[48;5;9;38;5;15;1;5mERROR\x1B[0m TFoo x");
  EXPECT_EQ(Item(lvFatal, "x").ToString(true), t + "\x1B[48;5;9;38;5;15;1;5mFATAL\x1B[0m TFoo x");
  EXPECT_EQ(Item(lvWarning, "x").ToString(true),
            t + "\x1B[48;5;214;38;5;236;1mWARN \x1B[0m TFoo x");
  EXPECT_EQ(Item(lvInfo, "x").ToString(true), t + "\x1B[48;5;236;38;5;15;1mINFO \x1B[0m TFoo x");
  EXPECT_EQ(Item(lvDebug, "x").ToString(true), t + "\x1B[48;5;236;38;5;15;1mDEBUG\x1B[0m TFoo x");
}

TEST(TLogItem, ContinuationLinesStartUnderTheMessage) {
  // 39 columns: 24 for the time, 1, 5 for the label, 1, 7 for "TSeven7" and 1, so each
  // continuation line starts under the message.
  const std::string indent(24 + 1 + 5 + 1 + 7 + 1, ' ');
  EXPECT_EQ(Item(lvInfo, "a\r\nb", "TSeven7").ToString(false),
            "2025-12-04T16:14:14.123Z INFO  TSeven7 a\r\n" + indent + "b");
  // the indent ignores the label's escapes
  EXPECT_EQ(Item(lvError, "a\r\nb\r\nc", "TSeven7").ToString(true),
            "2025-12-04T16:14:14.123Z \x1B[48;5;9;38;5;15;1;5mERROR\x1B[0m TSeven7 a\r\n" + indent +
                "b\r\n" + indent + "c");
  // a lone LF from our own code gets the indent too
  EXPECT_EQ(Item(lvInfo, "a\nb", "TSeven7").ToString(false),
            "2025-12-04T16:14:14.123Z INFO  TSeven7 a\n" + indent + "b");
}

TEST(TLogItem, EscapesInsideTheMessage) {
  // Plain output removes SGR sequences (escape, bracket, parameters, final "m") from the message,
  // while coloured output keeps them.
  const TLogItem item = Item(lvInfo, "red \x1B[38;5;9mstop\x1B[0m end");
  EXPECT_EQ(item.ToString(false), "2025-12-04T16:14:14.123Z INFO  TFoo red stop end");
  EXPECT_NE(item.ToString(true).find("\x1B[38;5;9mstop\x1B[0m"), std::string::npos);
  // not an SGR sequence: kept
  EXPECT_EQ(Item(lvInfo, "\x1B[Kx").ToString(false), "2025-12-04T16:14:14.123Z INFO  TFoo \x1B[Kx");
}

TEST(TLogItem, CopyKeepsTheSixFields) {
  const TLogItem a = Item(lvWarning, "m", "TBar");
  // ToString covers level, time, class and message but not the thread ID, so the thread ID and the
  // raw time stamp are checked directly.
  const TLogItem b = TLogItem::GetNewByCopy(a);
  EXPECT_EQ(b.ToString(false), a.ToString(false));
  EXPECT_EQ(b.ThreadID, 42u);
  EXPECT_EQ(b.TimeStamp, a.TimeStamp);
}

TEST(TLogItem, TimeBeforeTheEpochSecondRoundsDown) {
  // Minus one millisecond must round down to the previous second with 999 ms; truncating toward
  // zero would give second zero with a negative fraction.
  EXPECT_EQ(FormatLogTime(system_clock::time_point(milliseconds(-1))), "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace kvx
