/*
 * Checks that TKVXBugReportLog forwards only fatal log items to the global utils bug report hook,
 * as an ELogErr with the item's message, whatever its own log level, and that a fatal item logged
 * after the hook is reset to null does not reach the spy.
 */
#include "foundation/reports/KVXBugReportLog.h"

#include <gtest/gtest.h>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Records each mailed message and whether it came as an ELogErr.
class TSpyReport : public TKVXInterfacedObject, public KVXUtilsbugReport {
 public:
  void MailBugReport(const std::exception& E) override {
    Messages.push_back(E.what());
    IsLogErr.push_back(dynamic_cast<const ELogErr*>(&E) != nullptr);
  }
  std::vector<std::string> Messages;
  std::vector<bool> IsLogErr;
};

TEST(TKVXBugReportLog, OnlyFatalRecordsReachTheHook) {
  auto spy = MakeKVX<TSpyReport>();
  SetGlobalUtilsBugReport(spy);
  auto sink = MakeKVX<TKVXBugReportLog>();
  sink->SetLogLevel(lvFatal);  // not consulted either way
  for (auto level : {lvDebug, lvInfo, lvWarning, lvError})
    sink->Log(TLogItem(level, 1, {}, {}, "no", "-"));
  sink->SetLogLevel(lvDebug);
  sink->Log(TLogItem(lvError, 1, {}, {}, "still no", "-"));
  sink->Log(TLogItem(lvFatal, 1, {}, {}, "disk gone", "-"));
  // Null puts the default hook back, so the next fatal item must not reach the spy.
  SetGlobalUtilsBugReport(nullptr);
  sink->Log(TLogItem(lvFatal, 1, {}, {}, "default hook: ignored", "-"));
  EXPECT_EQ(spy->Messages, (std::vector<std::string>{"disk gone"}));
  EXPECT_EQ(spy->IsLogErr, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace kvx
