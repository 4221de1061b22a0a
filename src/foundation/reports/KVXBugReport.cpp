/*
 * Keeps the process-wide reporter, the reports folder and the ignored exception types under one
 * lock, filters repeated reports and builds their log section. Once tracking starts, OnRaise runs
 * for each raise, skips expected and ignored types, and logs a warning whose stack begins at the
 * raising code.
 */
#include "foundation/reports/KVXBugReport.h"

#include <ios>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <boost/stacktrace.hpp>

#include "foundation/di/DIFactoryTypes.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/logging/KVXLogging.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXBugReportUIImpl.h"
#include "foundation/reports/KVXExceptionTracker.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Guards GBugReport, GReportsFolder and GIgnored; OnRaise releases it before it calls the logging.
std::mutex GBugReportLock;
TKVXPtr<IKVXBugReport> GBugReport;
std::string GReportsFolder;
// Stand-ins of the list error and the stream read error, and the container's error, which it
// raises and catches in normal running (an optional injection without a binding).
std::vector<const std::type_info*> GIgnored = {&typeid(std::out_of_range),
                                               &typeid(std::ios_base::failure), &typeid(EDIError)};

// First AMax characters (code points), never splitting one.
std::string_view FirstChars(std::string_view s, size_t AMax) {
  // Counts only lead bytes, never 10xxxxxx continuations: with AMax 2, "héllo" stops at the third
  // lead byte, index 3, and returns "hé"; shorter strings come back whole.
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == AMax) return s.substr(0, i);
  }
  return s;
}

// True when an object of type AThrown can be caught as ABase.
bool CatchableAs(const std::type_info* AThrown, const std::type_info& ABase, void** AObject) {
  // Matches on a copy, as a catch clause would, so a failed match leaves *AObject alone and a
  // successful one stores the pointer adjusted to the ABase subobject.
  void* adjusted = *AObject;
  if (!ABase.__do_catch(AThrown, &adjusted, 1)) return false;
  *AObject = adjusted;
  return true;
}

// TKVXExpectedRaises scopes open on this thread.
thread_local int GExpectedRaises = 0;

void OnRaise(void* AObject, const std::type_info* AType) {
  // The counter is per thread, so an expected-raise scope silences only its own thread.
  if (GExpectedRaises > 0) return;
  try {
    {
      std::lock_guard lock(GBugReportLock);
      for (const auto* ignored : GIgnored) {
        // obj is reset for each entry because a match may adjust it; derived types also match
        // their ignored base.
        void* obj = AObject;
        if (CatchableAs(AType, *ignored, &obj)) return;
      }
    }
    auto logging = GlobalLogging();
    if (!logging) return;
    void* obj = AObject;
    // Only exceptions catchable as std::exception give a text; other thrown types get an empty
    // one.
    const std::string text = CatchableAs(AType, typeid(std::exception), &obj)
                                 ? static_cast<std::exception*>(obj)->what()
                                 : "";
    // The trace starts at the raising code: the frames of this hook and of the interposed raise
    // entry are left out.
    const boost::stacktrace::stacktrace trace(0, 72);
    std::vector<std::string> names;
    size_t first = 0;
    for (const auto& frame : trace) {
      std::string name = frame.name();
      // first ends one past the last __cxa_throw frame, so [OnRaise, __cxa_throw, Foo, main] gives
      // a stack of Foo then main; without such a frame, every frame is kept.
      if (name == "__cxa_throw") first = names.size() + 1;
      names.push_back(name.empty() ? fmt::format("{}", frame.address()) : std::move(name));
    }
    std::string stack;
    for (size_t i = first; i < names.size(); ++i) {
      if (!stack.empty()) stack += "\r\n";
      stack += names[i];
    }
    logging->LogWarning(nullptr, RaisedExceptionText(KVXClassName(*AType), text, false, stack));
  } catch (...) {
    // a failure while reporting a raise must not replace the exception being raised
  }
}

}  // namespace

void TKVXBugReportCommon::PrependLogReports(std::string_view ALog) {
  FPrependLog += ALog;
  FPrependLog += "\r\n";
}

void TKVXBugReportCommon::SetLogReportsAppender(TKVXLogReportsAppender AAppender) {
  FLogReportsAppender = std::move(AAppender);
}

std::string TKVXBugReportCommon::GetLogReports() {
  std::string s = "Logs:\r\n";
  // Each prepended line already ends in CR LF; the extra one leaves a blank line before the
  // in-memory logs.
  if (!FPrependLog.empty()) s += FPrependLog + "\r\n";
  s += GetInMemoryLogs();
  if (FLogReportsAppender) s += "\r\n" + FLogReportsAppender();
  return s;
}

// The fifth identical key in a row is reported, because the count reaches 4 there; other repeats
// are skipped until a different key resets the count.
bool TKVXBugReportCommon::AbortBugReport(std::string_view AExceptionMsg) {
  const std::string key(FirstChars(AExceptionMsg, MaxRepeatKey));
  bool skip = false;
  if (!FPreviousExceptMsg.empty() && FPreviousExceptMsg == key) {
    ++FNbReportSkipped;
    if (FNbReportSkipped != 4) {
      UtilsLogInfo(this, "skip same bugreport: %s", key);
      skip = true;
    }
  } else {
    FNbReportSkipped = 0;
  }
  FPreviousExceptMsg = key;
  return skip;
}

TKVXPtr<IKVXBugReport> GlobalBugReport() {
  std::lock_guard lock(GBugReportLock);
  return GBugReport;
}

void SetGlobalBugReport(TKVXPtr<IKVXBugReport> AReport) {
  std::lock_guard lock(GBugReportLock);
  // The previous reporter ends up in AReport and is released after the lock.
  GBugReport.Swap(AReport);
}

std::string BugReportsFolder() {
  {
    std::lock_guard lock(GBugReportLock);
    if (!GReportsFolder.empty()) return GReportsFolder;
  }
  // The default directory is read outside the lock.
  return GetReportsDir();
}

void SetBugReportsFolder(std::string AFolder) {
  std::lock_guard lock(GBugReportLock);
  GReportsFolder = std::move(AFolder);
}

void StartExceptionTracking() { SetRaiseHook(&OnRaise); }
void StopExceptionTracking() { SetRaiseHook(nullptr); }

TKVXExpectedRaises::TKVXExpectedRaises() { ++GExpectedRaises; }
TKVXExpectedRaises::~TKVXExpectedRaises() { --GExpectedRaises; }

void IgnoreRaisedExceptionClass(const std::type_info& AClass) {
  std::lock_guard lock(GBugReportLock);
  GIgnored.push_back(&AClass);
}

std::string RaisedExceptionText(std::string_view AClassName, std::string_view AText,
                                bool AOSException, std::string_view AStack) {
  return fmt::format("[EXCEPTION] {}: {} (OSException: {})\r\n{}", AClassName, AText,
                     AOSException ? "True" : "False", AStack);
}

// Tracking starts while the common reporter is installed; the UI reporter then replaces it.
void InitBugReport() {
  SetGlobalBugReport(MakeKVX<TKVXBugReportCommon>());
  StartExceptionTracking();
  SetGlobalBugReport(MakeKVX<TKVXBugReportUI>());
}

void FinalizeBugReport() {
  // The hook is removed before the reporter is dropped.
  StopExceptionTracking();
  SetGlobalBugReport(nullptr);
}

}  // namespace kvx
