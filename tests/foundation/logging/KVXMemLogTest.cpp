/*
 * Checks the in-memory ring sink: it keeps the newest 512 records as plain CRLF-terminated text, a
 * multi-line record counts as one entry, and GetInMemoryLogs reads whatever ring currently exists.
 */
#include "foundation/logging/KVXMemLog.h"

#include <gtest/gtest.h>

#include "foundation/logging/KVXLogDispatcherImpl.h"

namespace kvx {
namespace {

TEST(TKVXMemLog, KeepsTheLast512Entries) {
  auto d = MakeKVX<TKVXLogDispatcher>();
  auto ring = MakeKVX<TKVXMemLog>();
  d->AddLogger(TKVXPtr<IKVXSpecificLogger>(ring));
  d->LogDebug(nullptr, "below the level");
  for (int i = 1; i <= 513; ++i) d->LogInfo(nullptr, fmt::format("line {}", i));
  EXPECT_EQ(ring->Count(), 512u);
  const std::string text = GetInMemoryLogs();
  EXPECT_EQ(text.find("line 1\r\n"), std::string::npos);
  EXPECT_EQ(text.find("below"), std::string::npos);
  EXPECT_NE(text.find(" - line 2\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 10), "line 513\r\n");
  EXPECT_EQ(text.find('\x1B'), std::string::npos);  // plain lines
}

TEST(TKVXMemLog, MultiLineRecordIsOneEntry) {
  auto ring = MakeKVX<TKVXMemLog>();
  ring->Log(TLogItem(lvWarning, 1, {}, {}, "a\r\nb", "-"));
  EXPECT_EQ(ring->Count(), 1u);
  // 33 spaces: 24 for the time, 1, 5 for the label, 1, 1 for "-" and 1.
  EXPECT_EQ(ring->Text(),
            "1970-01-01T00:00:00.000Z WARN  - a\r\n" + std::string(33, ' ') + "b\r\n");
}

TEST(TKVXMemLog, InMemoryLogsEmptyWithoutARing) {
  {
    auto ring = MakeKVX<TKVXMemLog>();
    ring->Log(TLogItem(lvInfo, 1, {}, {}, "x", "-"));
    EXPECT_FALSE(GetInMemoryLogs().empty());
  }
  // With the ring destroyed there is nothing left to read, so the global text is empty.
  EXPECT_EQ(GetInMemoryLogs(), "");
}

}  // namespace
}  // namespace kvx
