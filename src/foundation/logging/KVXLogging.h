#pragma once
// The logging interfaces every component uses, the sink interface and the process-wide logging
// reference. Any thread.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/logging/KVXLogItem.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/text/KVXSprintf.h"

namespace kvx {

// A sink: filters by its own level and renders the record. Log receives a record the caller
// owns; a sink that keeps it copies it.
class IKVXSpecificLogger : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7D0B0C83-5E0B-4F0C-9D0E-2C7B8B5F1A10}");
  virtual void Log(const TLogItem& AItem) = 0;
  virtual TKVXLogLevel GetLogLevel() = 0;
  virtual void SetLogLevel(TKVXLogLevel ALevel) = 0;
};

using TKVXSpecificLoggers = std::vector<TKVXPtr<IKVXSpecificLogger>>;

class IKVXLogDispatcher : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2E54F0A4-3B7C-4C61-A6B9-0E6F3A5C9D21}");
  virtual void AddLogger(const TKVXPtr<IKVXSpecificLogger>& ALogger) = 0;     // no duplicate check
  virtual void DeleteLogger(const TKVXPtr<IKVXSpecificLogger>& ALogger) = 0;  // first occurrence
  // The sinks in dispatch order (a snapshot).
  virtual TKVXSpecificLoggers GetAllLogers() = 0;
};

struct TKVXRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TKVXRectF {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class IKVXLogging : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9C3A51E7-6D2F-4B8A-8E41-5F0D7A2B6C32}");
  virtual void SetLogLevelToAllSpecificLogger(TKVXLogLevel ALevel) = 0;
  virtual void EnterMethod(TKVXLogSelf AObject, std::string_view AMethodName) = 0;
  virtual void ExitMethod(TKVXLogSelf AObject, std::string_view AMethodName) = 0;
  virtual void EnterThread(std::string_view AThreadName) = 0;
  virtual void ExitThread(std::string_view AThreadName) = 0;
  virtual void LogDebug(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogInfo(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogWarning(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogError(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogError(TKVXLogSelf ASelf, const std::exception& AException,
                        std::string_view Msg) = 0;
  virtual void LogFatal(TKVXLogSelf ASelf, std::string_view Msg) = 0;
  virtual void LogFatal(TKVXLogSelf ASelf, const std::exception& AException,
                        std::string_view Msg) = 0;
  virtual std::string RecttoString(const TKVXRect& ARect) = 0;
  virtual std::string RectFtoString(const TKVXRectF& ARectF) = 0;

  // printf-style variants: format first, then dispatch.
  template <class A, class... Args>
  void LogDebug(TKVXLogSelf ASelf, std::string_view Fmt, const A& a, const Args&... args) {
    LogDebug(ASelf, std::string_view(KVXSprintf(Fmt, a, args...)));
  }
  template <class A, class... Args>
  void LogInfo(TKVXLogSelf ASelf, std::string_view Fmt, const A& a, const Args&... args) {
    LogInfo(ASelf, std::string_view(KVXSprintf(Fmt, a, args...)));
  }
  template <class A, class... Args>
  void LogWarning(TKVXLogSelf ASelf, std::string_view Fmt, const A& a, const Args&... args) {
    LogWarning(ASelf, std::string_view(KVXSprintf(Fmt, a, args...)));
  }
  template <class A, class... Args>
  void LogError(TKVXLogSelf ASelf, std::string_view Fmt, const A& a, const Args&... args) {
    LogError(ASelf, std::string_view(KVXSprintf(Fmt, a, args...)));
  }
  template <class A, class... Args>
  void LogFatal(TKVXLogSelf ASelf, std::string_view Fmt, const A& a, const Args&... args) {
    LogFatal(ASelf, std::string_view(KVXSprintf(Fmt, a, args...)));
  }
};

// The process-wide logging reference; empty before the dispatcher is wired and after it goes.
TKVXPtr<IKVXLogging> GlobalLogging();
void SetGlobalLogging(TKVXPtr<IKVXLogging> ALogging);

// Text of the in-memory ring, each entry followed by CR LF; empty when no ring exists.
std::string GetInMemoryLogs();

// Called by the self-update after it moved the program's files.
void LogFileChangedHook();

}  // namespace kvx
