#pragma once
// Process-wide hooks through which the utility layer logs and reports errors, the assertion
// handler, and main-thread identification. The hooks are set during the single-threaded start and
// read from any thread without a lock; whatever is installed must be thread-safe.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/logging/KVXLogSelf.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/text/KVXSprintf.h"

namespace kvx {

// Log output of the utility layer. The printf-style variants are the free templates below:
// they format first, then call the message operation.
class KVXUtilsLogHook : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A0399465-2134-43B7-8CD6-C7B2D7CFECFD}");
  virtual void LogDebug(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogInfo(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogWarning(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogError(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogError(TKVXLogSelf ASelf, const std::exception& AException,
                        std::string_view Msg) = 0;
  virtual void LogFatal(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogFatal(TKVXLogSelf ASelf, const std::exception& AException,
                        std::string_view Msg) = 0;
  virtual void EnterMethod(TKVXLogSelf AObject, std::string_view AMethodName) = 0;
  virtual void ExitMethod(TKVXLogSelf AObject, std::string_view AMethodName) = 0;
  virtual void HandleExceptionReport(std::string_view ATitle, std::string_view AExceptionMessage,
                                     std::string_view AReport) = 0;
};

// Error reports of the utility layer.
class KVXUtilsbugReport : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{45380393-C7D2-429B-BD8D-A450587E32E4}");
  virtual void MailBugReport(const std::exception& E) = 0;
};

// Do-nothing defaults.
class TKVXUtilsLogHook : public TKVXInterfacedObject, public KVXUtilsLogHook {
 public:
  void LogDebug(TKVXLogSelf, std::string_view) override {}
  void LogInfo(TKVXLogSelf, std::string_view) override {}
  void LogWarning(TKVXLogSelf, std::string_view) override {}
  void LogError(TKVXLogSelf, std::string_view) override {}
  void LogError(TKVXLogSelf, const std::exception&, std::string_view) override {}
  void LogFatal(TKVXLogSelf, std::string_view) override {}
  void LogFatal(TKVXLogSelf, const std::exception&, std::string_view) override {}
  void EnterMethod(TKVXLogSelf, std::string_view) override {}
  void ExitMethod(TKVXLogSelf, std::string_view) override {}
  void HandleExceptionReport(std::string_view, std::string_view, std::string_view) override {}
};

class TKVXUtilsbugReport : public TKVXInterfacedObject, public KVXUtilsbugReport {
 public:
  void MailBugReport(const std::exception&) override {}
};

// The current hooks; never empty between start and exit.
TKVXPtr<KVXUtilsLogHook> GlobalUtilsLog();
void SetGlobalUtilsLog(TKVXPtr<KVXUtilsLogHook> AHook);  // nullptr restores the default
TKVXPtr<KVXUtilsbugReport> GlobalUtilsBugReport();
void SetGlobalUtilsBugReport(TKVXPtr<KVXUtilsbugReport> AHook);

// printf-style logging through the hook.
template <class... Args>
void UtilsLogDebug(TKVXLogSelf self, std::string_view format, const Args&... args) {
  GlobalUtilsLog()->LogDebug(self, KVXSprintf(format, args...));
}
template <class... Args>
void UtilsLogInfo(TKVXLogSelf self, std::string_view format, const Args&... args) {
  GlobalUtilsLog()->LogInfo(self, KVXSprintf(format, args...));
}
template <class... Args>
void UtilsLogWarning(TKVXLogSelf self, std::string_view format, const Args&... args) {
  GlobalUtilsLog()->LogWarning(self, KVXSprintf(format, args...));
}
template <class... Args>
void UtilsLogError(TKVXLogSelf self, std::string_view format, const Args&... args) {
  GlobalUtilsLog()->LogError(self, KVXSprintf(format, args...));
}
template <class... Args>
void UtilsLogFatal(TKVXLogSelf self, std::string_view format, const Args&... args) {
  GlobalUtilsLog()->LogFatal(self, KVXSprintf(format, args...));
}

// A pointer as upper-case hexadecimal digits at full pointer width.
std::string FormatPointer(const void* p);

// Logs "[ASSERT] %s (File: %s, Line: %d, Addr: 0x%p)" at error level and raises EAbort.
[[noreturn]] void UtilsAssertErrorHandler(std::string_view Message, std::string_view FileName,
                                          int LineNumber, const void* ErrorAddr);

// The same line, and the caller goes on: for a failed assertion where raising is no way out (a
// destructor, a release) and the caller has a safe way on.
void UtilsAssertLogged(std::string_view Message, std::string_view FileName, int LineNumber,
                       const void* ErrorAddr) noexcept;

// Runs AProc where nothing may raise (a destructor, a release, which are noexcept): an exception,
// a failed assertion included, is logged with AWhat and the caller goes on.
void RunWithoutRaising(TKVXLogSelf ASelf, std::string_view AWhat,
                       const std::function<void()>& AProc) noexcept;

// The address of the code that called the current function (the assertion site).
#define KVX_ASSERT(cond, code)                                                               \
  do {                                                                                       \
    if (!(cond)) [[unlikely]]                                                                \
      ::kvx::UtilsAssertErrorHandler(code, __FILE__, __LINE__, __builtin_return_address(0)); \
  } while (0)
#define KVX_ASSERT_NOCODE(cond) KVX_ASSERT(cond, "Assertion failure")
#define KVX_ASSERT_LOGGED(cond, code)                                                  \
  do {                                                                                 \
    if (!(cond)) [[unlikely]]                                                          \
      ::kvx::UtilsAssertLogged(code, __FILE__, __LINE__, __builtin_return_address(0)); \
  } while (0)

// True on the thread that first initialized the process (or the one MarkMainThread named).
bool IsMainThread();
void MarkMainThread();

// Optional idle procedure; nothing in the client sets it.
using TKVXIdleProc = void (*)();
void SetGlobalIdleHook(TKVXIdleProc AProc);
void CallGlobalIdleHook();

}  // namespace kvx
