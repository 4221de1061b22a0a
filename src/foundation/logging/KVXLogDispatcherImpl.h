#pragma once
// The process-wide log dispatcher: turns each call into a record and hands it, synchronously and
// in attachment order, to every sink. Any thread; sinks serialise their own state.

#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/logging/KVXLogging.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

class TKVXLogDispatcher : public TKVXInterfacedObject,
                          public virtual IKVXLogging,
                          public virtual IKVXLogDispatcher,
                          public virtual KVXUtilsLogHook {
 public:
  // IKVXLogDispatcher
  void AddLogger(const TKVXPtr<IKVXSpecificLogger>& ALogger) override;
  void DeleteLogger(const TKVXPtr<IKVXSpecificLogger>& ALogger) override;
  TKVXSpecificLoggers GetAllLogers() override;

  // IKVXLogging and KVXUtilsLogHook
  void SetLogLevelToAllSpecificLogger(TKVXLogLevel ALevel) override;
  void EnterMethod(TKVXLogSelf AObject, std::string_view AMethodName) override;
  void ExitMethod(TKVXLogSelf AObject, std::string_view AMethodName) override;
  void EnterThread(std::string_view AThreadName) override;
  void ExitThread(std::string_view AThreadName) override;
  void LogDebug(TKVXLogSelf ASelf, std::string_view Msg) override;
  void LogInfo(TKVXLogSelf ASelf, std::string_view Msg) override;
  void LogWarning(TKVXLogSelf ASelf, std::string_view Msg) override;
  void LogError(TKVXLogSelf ASelf, std::string_view Msg) override;
  void LogError(TKVXLogSelf ASelf, const std::exception& AException, std::string_view Msg) override;
  void LogFatal(TKVXLogSelf ASelf, std::string_view Msg) override;
  void LogFatal(TKVXLogSelf ASelf, const std::exception& AException, std::string_view Msg) override;
  std::string RecttoString(const TKVXRect& ARect) override;
  std::string RectFtoString(const TKVXRectF& ARectF) override;
  void HandleExceptionReport(std::string_view, std::string_view, std::string_view) override {}

  void DispatchLog(TKVXLogLevel ALevel, TKVXLogSelf ASelf, std::string_view AMessage);
  void DispatchLogClass(TKVXLogLevel ALevel, std::string AClass, std::string_view AMessage);

 private:
  // Shared for dispatch, exclusive for changes; a sink may log again from inside Log.
  std::shared_mutex FLock;
  TKVXSpecificLoggers FLoggers;
};

// A command-line switch: a parameter starting with "-" or "/" that equals AName ignoring case.
bool FindLogSwitch(const std::vector<std::string>& AParams, std::string_view AName);

// Creates the dispatcher, publishes it as GlobalLogging and GlobalUtilsLog and attaches the ring,
// the bug-report trigger and the console unless "nolog", "nolog-bugreport" or "nolog-console".
TKVXPtr<TKVXLogDispatcher> InitLogDispatcher(const std::vector<std::string>& AParams);
// Releases the global logging and gives the utility layer a fresh default hook.
void FinalizeLogDispatcher();
// "/debug": lowers every sink attached at this moment to debug.
void ApplyDebugSwitch(const std::vector<std::string>& AParams);

}  // namespace kvx
