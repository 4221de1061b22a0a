#pragma once
// Bug reports: the process-wide reporter, the repeat filter, the log section, and the warning
// logged for every raised exception. Reports are requested from the main thread.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/object/KVXInterface.h"

namespace kvx {

using TKVXLogReportsAppender = std::function<std::string()>;

class IKVXBugReport : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D41E8A73-0B95-4C2E-8F17-3A6C5B9E7D88}");
  virtual void MailBugReport(const std::exception* AExceptObject) = 0;
  virtual std::string MailSystemInfo() = 0;  // the report file's path
  virtual void SetSendMail(bool AValue) = 0;
  virtual bool GetSendMail() = 0;
  virtual void PrependLogReports(std::string_view ALog) = 0;
  virtual void SetLogReportsAppender(TKVXLogReportsAppender AAppender) = 0;
  virtual std::string GetLogReports() = 0;
  virtual bool AbortBugReport(std::string_view AExceptionMsg) = 0;  // true: skip this report
  virtual void SetBugReportAppend(bool AValue) = 0;
  virtual void HandleExceptionReport(std::string_view ATitle, std::string_view AExceptionMessage,
                                     std::string_view AReport) = 0;
};

class TKVXBugReportCommon : public TKVXInterfacedObject, public virtual IKVXBugReport {
 public:
  static constexpr size_t MaxRepeatKey = 120;

  void MailBugReport(const std::exception*) override {}
  std::string MailSystemInfo() override { return {}; }
  void SetSendMail(bool AValue) final { FSendMail = AValue; }
  bool GetSendMail() final { return false; }  // stored, never read
  void PrependLogReports(std::string_view ALog) final;
  void SetLogReportsAppender(TKVXLogReportsAppender AAppender) final;
  std::string GetLogReports() final;
  bool AbortBugReport(std::string_view AExceptionMsg) final;
  void SetBugReportAppend(bool) override {}
  void HandleExceptionReport(std::string_view, std::string_view, std::string_view) override {}

 protected:
  TKVXLogReportsAppender FLogReportsAppender;
  std::string FPrependLog;
  std::string FPreviousExceptMsg;
  int32_t FNbReportSkipped = 0;
  bool FSendMail = false;
};

TKVXPtr<IKVXBugReport> GlobalBugReport();
void SetGlobalBugReport(TKVXPtr<IKVXBugReport> AReport);

// The folder of bug reports and default log files: the reports folder unless one is set.
std::string BugReportsFolder();
void SetBugReportsFolder(std::string AFolder);

// Logs "[EXCEPTION] <class>: <text> (OSException: False)" and the stack for every exception
// raised from then on, on the raising thread, except list, read and container errors (EDIError
// and the classes derived from it).
void StartExceptionTracking();
void StopExceptionTracking();
// Exceptions of this class (and derived ones) raise no warning.
void IgnoreRaisedExceptionClass(const std::type_info& AClass);
// While one lives, exceptions raised on its thread raise no warning: a failure that is expected
// and handled where it is caught (stored data that may not decode) logs its own line.
class TKVXExpectedRaises {
 public:
  TKVXExpectedRaises();
  ~TKVXExpectedRaises();
  TKVXExpectedRaises(const TKVXExpectedRaises&) = delete;
  TKVXExpectedRaises& operator=(const TKVXExpectedRaises&) = delete;
};

// The warning text for a raised exception (the stack lines follow the first line).
std::string RaisedExceptionText(std::string_view AClassName, std::string_view AText,
                                bool AOSException, std::string_view AStack);

// Creates the common reporter and starts exception tracking, then installs the reporter used by
// the client (TKVXBugReportUI).
void InitBugReport();
void FinalizeBugReport();

}  // namespace kvx
