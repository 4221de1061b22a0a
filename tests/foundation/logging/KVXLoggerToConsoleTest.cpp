/*
 * Checks that the console sink writes one plain or coloured line per record, ending in LF, and
 * honours the global colour and disable switches.
 */
#include "foundation/logging/KVXLoggerToConsole.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kvx {
namespace {

// Captures the sink's output in a memory stream; the global switches go back to their defaults
// inside the block so later tests are unaffected, and the block ends the sink before the stream is
// closed.
std::string ConsoleOutput(bool colors, bool disabled) {
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  {
    auto sink = MakeKVX<TKVXLoggerToConsole>(f);
    SetConsoleLogColors(colors);
    SetConsoleLogDisabled(disabled);
    // Debug is below the sink's level and never appears in any variant.
    sink->Log(TLogItem(lvDebug, 1, {}, {}, "hidden", "-"));
    sink->Log(TLogItem(lvError, 1, {}, {}, "shown", "TC"));
    SetConsoleLogColors(true);
    SetConsoleLogDisabled(false);
  }
  std::fclose(f);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

TEST(TKVXLoggerToConsole, WritesOneLinePerRecord) {
  EXPECT_EQ(ConsoleOutput(false, false), "1970-01-01T00:00:00.000Z ERROR TC shown\n");
  EXPECT_EQ(ConsoleOutput(true, false),
            "1970-01-01T00:00:00.000Z \x1B[48;5;9;38;5;15;1;5mERROR\x1B[0m TC shown\n");
  EXPECT_EQ(ConsoleOutput(true, true), "");
}

}  // namespace
}  // namespace kvx
