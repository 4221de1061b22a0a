/*
 * Tests TKVXLogDispatcher, which turns log calls into TLogItem records and passes each one to
 * every attached sink in attachment order, with each sink filtering by its own level. A record
 * carries the level, the class name of the passed object ("-" for null) and the calling thread.
 * InitLogDispatcher builds the global dispatcher from command-line switches and installs it in
 * both global hooks. FinalizeLogDispatcher removes it again, and ApplyDebugSwitch lowers the level
 * of the sinks attached at the time.
 */
#include "foundation/logging/KVXLogDispatcherImpl.h"

#include <gtest/gtest.h>

#include "KVXLogTestSink.h"
#include "foundation/logging/KVXLoggerToConsole.h"
#include "foundation/logging/KVXMemLog.h"
#include "foundation/logging/syslog/KVXSysLogImpl.h"
#include "foundation/reports/KVXBugReportLog.h"

namespace kvx {
namespace {

using test::TDispatcherScope;
using test::TRecordingSink;

// A polymorphic class whose name is expected in LogClass.
class TSample {
 public:
  virtual ~TSample() = default;
};

TEST(TKVXLogDispatcher, RecordCarriesLevelClassAndThread) {
  TDispatcherScope s;
  TSample obj;
  s.Dispatcher->LogWarning(&obj, "w");
  s.Dispatcher->LogInfo(nullptr, "n");
  // printf-style formatting; "fmt %s %d" with "x" and 5 gives "fmt x 5". The LogFatal call below
  // also accepts a std::string for %s.
  UtilsLogError(&obj, "fmt %s %d", "x", 5);  // through the utility hook
  GlobalLogging()->LogFatal(nullptr, "%s-%d", std::string("y"), 7);
  const auto items = s.Sink->Items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].LogType, lvWarning);
  EXPECT_EQ(items[0].LogClass, "TSample");
  EXPECT_EQ(items[0].ThreadID, CurrentLogThreadId());
  EXPECT_EQ(items[0].LogTag, "");
  EXPECT_EQ(items[1].LogClass, "-");
  EXPECT_EQ(items[2].LogMessage, "fmt x 5");
  EXPECT_EQ(items[2].LogType, lvError);
  EXPECT_EQ(items[3].LogMessage, "y-7");
  EXPECT_EQ(items[3].LogType, lvFatal);
}

TEST(TKVXLogDispatcher, ExceptionMethodAndThreadTexts) {
  TDispatcherScope s;
  TSample obj;
  s.Dispatcher->LogError(nullptr, std::runtime_error("boom"), "failed");
  s.Dispatcher->EnterMethod(&obj, "Run");
  s.Dispatcher->ExitMethod(nullptr, "Run");
  s.Dispatcher->EnterThread("Worker");
  const auto items = s.Sink->Items();
  ASSERT_EQ(items.size(), 4u);
  // The exception record joins the message, the exception's type name and what() with CRLF.
  EXPECT_EQ(items[0].LogMessage, "failed\r\nruntime_error\r\nboom");
  // Method-entry records are debug level and name the object's class and its address in uppercase
  // hex, yet LogClass stays "-". A null object prints as "-".
  EXPECT_EQ(items[1].LogMessage,
            fmt::format("Enter method TSample({:X}).Run", reinterpret_cast<uintptr_t>(&obj)));
  EXPECT_EQ(items[1].LogClass, "-");
  EXPECT_EQ(items[1].LogType, lvDebug);
  EXPECT_EQ(items[2].LogMessage, "Exit method -.Run");
  EXPECT_EQ(items[3].LogMessage, fmt::format("Enter thread Worker {}", CurrentLogThreadId()));
}

TEST(TKVXLogDispatcher, SinksFilterByTheirOwnLevelInOrder) {
  auto d = MakeKVX<TKVXLogDispatcher>();
  auto a = MakeKVX<TRecordingSink>();
  auto b = MakeKVX<TRecordingSink>();
  // b drops everything below error, while a's default level drops debug but passes info.
  b->SetLogLevel(lvError);
  d->AddLogger(TKVXPtr<IKVXSpecificLogger>(a));
  d->AddLogger(TKVXPtr<IKVXSpecificLogger>(b));
  d->AddLogger(TKVXPtr<IKVXSpecificLogger>(a));  // no duplicate check
  d->LogDebug(nullptr, "d");
  d->LogInfo(nullptr, "i");
  d->LogError(nullptr, "e");
  // a is attached twice, so it receives every record that passes twice.
  EXPECT_EQ(a->Messages(), (std::vector<std::string>{"i", "i", "e", "e"}));
  EXPECT_EQ(b->Messages(), (std::vector<std::string>{"e"}));
  d->DeleteLogger(TKVXPtr<IKVXSpecificLogger>(a));  // first occurrence only
  // Deleting a removes one of its two entries, leaving a and b.
  EXPECT_EQ(d->GetAllLogers().size(), 2u);
  // The rectangle comes as {left, top, right, bottom}, so width 11 - 1 = 10 and height 22 - 2 =
  // 20.
  EXPECT_EQ(d->RecttoString({1, 2, 11, 22}), "{left =1, Top =2, Width =10, Height =20}");
  EXPECT_EQ(d->RectFtoString({0.5, 1, 2, 3.25}), "{left =0.5, Top =1, Width =1.5, Height =2.25}");
}

TEST(TKVXLogDispatcher, RaisingSinkStopsTheRecord) {
  struct TRaising : TKVXFilterLog {
    void Log(const TLogItem&) override { throw std::runtime_error("sink"); }
  };
  auto d = MakeKVX<TKVXLogDispatcher>();
  auto after = MakeKVX<TRecordingSink>();
  d->AddLogger(MakeKVX<TRaising>());
  d->AddLogger(TKVXPtr<IKVXSpecificLogger>(after));
  // The exception from the first sink propagates out of the log call, so the sink attached after
  // it never gets the record.
  EXPECT_THROW(d->LogInfo(nullptr, "x"), std::runtime_error);
  EXPECT_TRUE(after->Items().empty());
}

// By default the sinks are memory, bug report and console, in that order. Switches ignore case and
// take a "/" or "-" prefix: -nolog removes every sink, and -nolog-console or -nolog-bugreport each
// remove one. "nolog", "--nolog" and "/nolog2" do not match.
TEST(TKVXLogDispatcher, SwitchTable) {
  struct {
    std::vector<std::string> params;
    std::vector<std::string> sinks;
  } cases[] = {
      {{}, {"TKVXMemLog", "TKVXBugReportLog", "TKVXLoggerToConsole"}},
      {{"/NOLOG"}, {}},
      {{"-nolog", "-nolog-console"}, {}},
      {{"-nolog-console"}, {"TKVXMemLog", "TKVXBugReportLog"}},
      {{"/Nolog-BugReport"}, {"TKVXMemLog", "TKVXLoggerToConsole"}},
      {{"nolog", "--nolog", "/nolog2"}, {"TKVXMemLog", "TKVXBugReportLog", "TKVXLoggerToConsole"}},
  };
  for (const auto& c : cases) {
    auto d = InitLogDispatcher(c.params);
    EXPECT_EQ(GlobalLogging(), d);
    EXPECT_EQ(GlobalUtilsLog(), d);
    std::vector<std::string> names;
    for (const auto& s : d->GetAllLogers()) names.push_back(KVXClassNameOf(*s));
    EXPECT_EQ(names, c.sinks) << ::testing::PrintToString(c.params);
    // After finalizing, GlobalLogging is nil and the utility hook no longer points at the
    // dispatcher.
    FinalizeLogDispatcher();
    EXPECT_FALSE(GlobalLogging());
    EXPECT_NE(GlobalUtilsLog(), d);
  }
}

TEST(TKVXLogDispatcher, DebugLowersOnlyTheSinksAttachedThen) {
  auto d = InitLogDispatcher({"-nolog-console"});
  // An unrelated switch leaves every sink at lvInfo; only "/DEBUG" lowers them to lvDebug.
  ApplyDebugSwitch({"/other"});
  for (const auto& s : d->GetAllLogers()) EXPECT_EQ(s->GetLogLevel(), lvInfo);
  ApplyDebugSwitch({"/DEBUG"});
  for (const auto& s : d->GetAllLogers()) EXPECT_EQ(s->GetLogLevel(), lvDebug);
  // a syslog sink attached afterwards keeps its own level
  AddSysloggersFromParameter(TKVXPtr<IKVXLogDispatcher>(d), "127.0.0.1:9", KVXSysLogProtocol::UDP,
                             lvWarning);
  const auto sinks = d->GetAllLogers();
  // Memory, bug report and the new syslog sink. The syslog sink, added after the debug switch,
  // keeps lvWarning, so the switch reaches only the sinks present when it was applied.
  ASSERT_EQ(sinks.size(), 3u);
  EXPECT_EQ(sinks.back()->GetLogLevel(), lvWarning);
  FinalizeLogDispatcher();
}

}  // namespace
}  // namespace kvx
