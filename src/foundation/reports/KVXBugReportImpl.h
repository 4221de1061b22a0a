#pragma once
// The bug reporter that writes report files. Reports are requested from the main thread.

#include <string>

#include "foundation/reports/KVXBugReport.h"

namespace kvx {

class TKVXBugReport : public TKVXBugReportCommon {
 public:
  // The file <folder>/<YYYY-MM-DD_hh-nn-ss>_VarnelBugReport.txt is named now (local time) and an
  // old file of that name removed; the first report creates it. AFolder empty: the reports folder.
  explicit TKVXBugReport(const std::string& AFolder = {});

  void MailBugReport(const std::exception* AExceptObject) override;
  std::string MailSystemInfo() override;
  void SetBugReportAppend(bool AValue) override { FBugReportAppend = AValue; }

  const std::string& GetBugReportFileName() const { return FBugReportFileName; }
  void SendBugReport(std::string_view AText);

 protected:
  std::string FBugReportFileName;
  bool FBugReportAppend = false;

 private:
  void WriteReportHeader(const std::string& AHeader);
  void LogReportLines(std::string_view AText);
};

// "date/time: " and the local date and time.
std::string BugReportDateTimeLine();

}  // namespace kvx
