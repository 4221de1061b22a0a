/*
 * Tests TKVXBugReport's file name and report layout, append mode, the repeat filter of
 * TKVXBugReportCommon, the system-info report and exception tracking. Reports are written into a
 * temporary directory and read back whole. Log output is checked through the sink of a dispatcher
 * scope.
 */
#include "foundation/reports/KVXBugReportImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "KVXLogTestSink.h"
#include "KVXTestTempDir.h"
#include "foundation/logging/KVXMemLog.h"
#include "foundation/reports/KVXBugReport.h"

namespace kvx {
namespace {

using test::ReadAll;
using test::TTempDir;

// Thrown as the sample exception whose class name the report must show.
KVX_DECLARE_EXCEPTION(EKVXSample, EKVXException);

TEST(TKVXBugReport, FileNameAndExceptionLayout) {
  TTempDir dir;
  test::TDispatcherScope s;
  auto ring = MakeKVX<TKVXMemLog>();
  // Lines logged through this ring reach the report's Logs section, as " - ring line" shows.
  s.Dispatcher->AddLogger(TKVXPtr<IKVXSpecificLogger>(ring));
  s.Dispatcher->LogInfo(nullptr, "ring line");

  auto report = MakeKVX<TKVXBugReport>(dir.Path.string());
  const std::string name = std::filesystem::path(report->GetBugReportFileName()).filename();
  EXPECT_TRUE(
      std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_VarnelBugReport\.txt)")))
      << name;
  EXPECT_FALSE(
      std::filesystem::exists(report->GetBugReportFileName()));  // made by the first report

  report->PrependLogReports("device: Speakers");
  report->PrependLogReports("second");
  report->SetLogReportsAppender([] { return std::string("appended"); });
  // The CR LF inside the message is kept as is in the Exception section.
  const EKVXSample e("disk\r\nfull");
  report->MailBugReport(&e);
  const std::string text = ReadAll(report->GetBugReportFileName());
  EXPECT_TRUE(
      std::regex_search(text, std::regex(R"(^date/time: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\n)")))
      << text;
  // Drops the date/time line, whose value changes from run to run.
  const std::string body = text.substr(text.find('\n') + 1);
  // rfind at 0 checks a prefix. The body opens with a blank line, then "Class: message", then Logs
  // with the prepended lines in the order they were added.
  EXPECT_EQ(body.rfind("\n\nException:\nEKVXSample: disk\r\nfull\n\nLogs:\r\ndevice: Speakers", 0),
            0u)
      << body;
  EXPECT_NE(body.find("Logs:\r\ndevice: Speakers\r\nsecond\r\n\r\n"), std::string::npos);
  EXPECT_NE(body.find(" - ring line\r\n"), std::string::npos);
  // The appender's text ends the file after a CR LF. 10 is the length of "\r\nappended".
  EXPECT_EQ(body.substr(body.size() - 10), "\r\nappended");

  // an ELogErr goes by its message alone; a report replaces the previous one
  report->MailBugReport(std::make_unique<ELogErr>("fatal text").get());
  const std::string second = ReadAll(report->GetBugReportFileName());
  EXPECT_NE(second.find("\n\nException:\nfatal text\n\nLogs:"), std::string::npos);
  EXPECT_EQ(second.find("EKVXSample"), std::string::npos);
  const auto msgs = s.Sink->Messages();
  EXPECT_NE(std::find(msgs.begin(), msgs.end(), "--- full"), msgs.end());
  EXPECT_NE(std::find(msgs.begin(), msgs.end(),
                      "Send bug report (from file: " + report->GetBugReportFileName() + ")"),
            msgs.end());
}

TEST(TKVXBugReport, AppendModeSeparatesReports) {
  TTempDir dir;
  auto report = MakeKVX<TKVXBugReport>(dir.Path.string());
  // In append mode, each report after the first follows three newlines and a rule of 60 '='.
  report->SetBugReportAppend(true);
  report->SendBugReport("one");
  report->SendBugReport("two");
  const std::string text = ReadAll(report->GetBugReportFileName());
  EXPECT_NE(text.find("Exception:\none"), std::string::npos);
  EXPECT_NE(text.find("\n\n\n" + std::string(60, '=') + "\ndate/time: "), std::string::npos);
  EXPECT_NE(text.find("Exception:\ntwo"), std::string::npos);
}

TEST(TKVXBugReport, RepeatFilter) {
  auto report = MakeKVX<TKVXBugReportCommon>();
  // The six messages differ only after their first 120 characters, yet they count as repeats.
  const std::string base(120, 'm');
  // Six in a row: the first and the fifth go out.
  std::vector<bool> skipped;
  for (int i = 0; i < 6; ++i)
    skipped.push_back(report->AbortBugReport(base + std::to_string(i)));  // differ after 120
  // The first is sent, the next three are skipped, the fifth is sent again and the sixth is
  // skipped.
  EXPECT_EQ(skipped, (std::vector<bool>{false, true, true, true, false, true}));
  // a different message resets the count
  EXPECT_FALSE(report->AbortBugReport("other"));
  // After "other", base counts from the start again: sent once, then skipped.
  EXPECT_FALSE(report->AbortBugReport(base));
  EXPECT_TRUE(report->AbortBugReport(base));
  EXPECT_FALSE(report->AbortBugReport(""));
  EXPECT_FALSE(report->AbortBugReport(""));  // an empty message is never skipped
}

TEST(TKVXBugReport, SystemInfoKeepsEarlierLines) {
  test::TDispatcherScope s(lvWarning);
  auto ring = MakeKVX<TKVXMemLog>();  // the ring of the report: empty, whatever ran before
  TTempDir dir;
  auto report = MakeKVX<TKVXBugReport>(dir.Path.string());
  // MailSystemInfo returns the path of the report file it wrote.
  const std::string path = report->MailSystemInfo();
  EXPECT_EQ(path, report->GetBugReportFileName());
  const std::string first = ReadAll(path);
  // With nothing logged, the file holds only the date line, blank lines and an empty Logs section.
  EXPECT_TRUE(
      std::regex_search(first, std::regex(R"(^date/time: [^\r\n]+\n\r\n\n\nLogs:\r\n\r\n$)")))
      << first;
  report->MailSystemInfo();
  const std::string second = ReadAll(path);
  // The second call keeps the first report. 'L' appears only in "Logs", so the count of 2 means
  // two sections.
  EXPECT_EQ(std::count(second.begin(), second.end(), 'L'), 2);  // both log sections
  // Building a TKVXBugReport does not make it the global bug report.
  EXPECT_EQ(GlobalBugReport(), nullptr);
}

TEST(TKVXBugReport, RaisedExceptionsAreLoggedWithTheirStack) {
  test::TDispatcherScope s(lvWarning);
  // Between Start and Stop, thrown exceptions are logged with their stack, with the exclusions
  // shown below.
  StartExceptionTracking();
  try {
    throw EKVXSample("tracked");
  } catch (const EKVXSample&) {
  }
  try {
    throw std::out_of_range("list index");  // list errors are left out
  } catch (const std::exception&) {
  }
  {
    const TKVXExpectedRaises expected;  // this thread's expected failures are left out
    try {
      throw EKVXSample("expected");
    } catch (const EKVXSample&) {
    }
    // A throw on another thread is still logged, because the expected scope covers only its own
    // thread.
    std::thread([] {
      try {
        throw EKVXSample("other thread");
      } catch (const EKVXSample&) {
      }
    }).join();
  }
  StopExceptionTracking();
  try {
    throw EKVXSample("not tracked");
  } catch (const EKVXSample&) {
  }
  const auto msgs = s.Sink->Messages();
  // Only "tracked" and "other thread" are logged.
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].rfind("[EXCEPTION] EKVXSample: tracked (OSException: False)\r\n", 0), 0u)
      << msgs[0];
  EXPECT_EQ(msgs[1].rfind("[EXCEPTION] EKVXSample: other thread ", 0), 0u) << msgs[1];
  // The stack names the test function that threw.
  EXPECT_NE(msgs[0].find("RaisedExceptionsAreLoggedWithTheirStack"), std::string::npos) << msgs[0];
}

}  // namespace
}  // namespace kvx
