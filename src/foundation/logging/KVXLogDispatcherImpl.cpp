/*
 * Keeps the attached sinks in a vector guarded by a shared mutex. Each log call becomes one
 * TLogItem, stamped with the level, the current thread id and the wall-clock time, and that item
 * is passed to each sink in turn while the shared lock is held. Attaching and detaching sinks take
 * the lock exclusively. InitLogDispatcher creates the dispatcher, publishes it globally and
 * attaches sinks according to command-line switches. ApplyDebugSwitch can then lower their levels,
 * and FinalizeLogDispatcher clears the global hooks.
 */
#include "foundation/logging/KVXLogDispatcherImpl.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <fmt/format.h>

#include "foundation/logging/KVXLoggerToConsole.h"
#include "foundation/logging/KVXMemLog.h"
#include "foundation/reports/KVXBugReportLog.h"

namespace kvx {
namespace {

// For example, Msg "Load failed" with std::runtime_error("disk") gives three lines separated by
// CRLF: the message, the name KVXClassName returns for the exception's dynamic type, and "disk".
std::string ExceptionText(std::string_view Msg, const std::exception& E) {
  return fmt::format("{}\r\n{}\r\n{}", Msg, KVXClassName(typeid(E)), E.what());
}

std::string ObjectDescription(TKVXLogSelf AObject) {
  // With an object set, the result is its class name followed by its address in uppercase hex,
  // such as "TFoo(1A2B3C)".
  if (!AObject.IsSet()) return "-";
  return fmt::format("{}({:X})", AObject.ClassName(),
                     reinterpret_cast<uintptr_t>(AObject.Address()));
}

}  // namespace

void TKVXLogDispatcher::AddLogger(const TKVXPtr<IKVXSpecificLogger>& ALogger) {
  // Nil sinks are ignored. A sink added twice is kept twice and receives each record twice.
  if (!ALogger) return;
  std::unique_lock lock(FLock);
  FLoggers.push_back(ALogger);
}

void TKVXLogDispatcher::DeleteLogger(const TKVXPtr<IKVXSpecificLogger>& ALogger) {
  TKVXPtr<IKVXSpecificLogger> removed;
  {
    std::unique_lock lock(FLock);
    // Only the first matching entry is removed. An unknown sink leaves the list untouched.
    auto it =
        std::find_if(FLoggers.begin(), FLoggers.end(), [&](const auto& l) { return l == ALogger; });
    if (it == FLoggers.end()) return;
    removed = std::move(*it);
    FLoggers.erase(it);
  }
  // released outside the lock: a sink's teardown may log
}

// Returns a copy, so callers iterate without the lock, and sinks may be attached or removed in the
// meantime.
TKVXSpecificLoggers TKVXLogDispatcher::GetAllLogers() {
  std::shared_lock lock(FLock);
  return FLoggers;
}

void TKVXLogDispatcher::SetLogLevelToAllSpecificLogger(TKVXLogLevel ALevel) {
  // Levels live in the sinks. DispatchLogClass itself filters nothing and calls Log on every sink.
  for (auto& l : GetAllLogers()) l->SetLogLevel(ALevel);
}

void TKVXLogDispatcher::DispatchLogClass(TKVXLogLevel ALevel, std::string AClass,
                                         std::string_view AMessage) {
  const TLogItem item(ALevel, CurrentLogThreadId(), std::chrono::system_clock::now(), {},
                      std::string(AMessage), std::move(AClass));
  // The record is built once and passed by reference to every sink while the shared lock is held.
  std::shared_lock lock(FLock);
  for (const auto& l : FLoggers) l->Log(item);
}

void TKVXLogDispatcher::DispatchLog(TKVXLogLevel ALevel, TKVXLogSelf ASelf,
                                    std::string_view AMessage) {
  DispatchLogClass(ALevel, ASelf.ClassName(), AMessage);
}

void TKVXLogDispatcher::EnterMethod(TKVXLogSelf AObject, std::string_view AMethodName) {
  // Method and thread traces are debug records with "-" as their class, such as "Enter method
  // TFoo(1A2B3C).Load".
  DispatchLogClass(lvDebug, "-",
                   fmt::format("Enter method {}.{}", ObjectDescription(AObject), AMethodName));
}
void TKVXLogDispatcher::ExitMethod(TKVXLogSelf AObject, std::string_view AMethodName) {
  DispatchLogClass(lvDebug, "-",
                   fmt::format("Exit method {}.{}", ObjectDescription(AObject), AMethodName));
}
void TKVXLogDispatcher::EnterThread(std::string_view AThreadName) {
  DispatchLogClass(lvDebug, "-",
                   fmt::format("Enter thread {} {}", AThreadName, CurrentLogThreadId()));
}
void TKVXLogDispatcher::ExitThread(std::string_view AThreadName) {
  DispatchLogClass(lvDebug, "-",
                   fmt::format("Exit thread {} {}", AThreadName, CurrentLogThreadId()));
}

void TKVXLogDispatcher::LogDebug(TKVXLogSelf ASelf, std::string_view Msg) {
  DispatchLog(lvDebug, ASelf, Msg);
}
void TKVXLogDispatcher::LogInfo(TKVXLogSelf ASelf, std::string_view Msg) {
  DispatchLog(lvInfo, ASelf, Msg);
}
void TKVXLogDispatcher::LogWarning(TKVXLogSelf ASelf, std::string_view Msg) {
  DispatchLog(lvWarning, ASelf, Msg);
}
void TKVXLogDispatcher::LogError(TKVXLogSelf ASelf, std::string_view Msg) {
  DispatchLog(lvError, ASelf, Msg);
}
void TKVXLogDispatcher::LogError(TKVXLogSelf ASelf, const std::exception& AException,
                                 std::string_view Msg) {
  DispatchLog(lvError, ASelf, ExceptionText(Msg, AException));
}
void TKVXLogDispatcher::LogFatal(TKVXLogSelf ASelf, std::string_view Msg) {
  DispatchLog(lvFatal, ASelf, Msg);
}
void TKVXLogDispatcher::LogFatal(TKVXLogSelf ASelf, const std::exception& AException,
                                 std::string_view Msg) {
  DispatchLog(lvFatal, ASelf, ExceptionText(Msg, AException));
}

std::string TKVXLogDispatcher::RecttoString(const TKVXRect& R) {
  // Width and height come from the edges: Left 10 and Right 30 give "Width =20".
  return fmt::format("{{left ={}, Top ={}, Width ={}, Height ={}}}", R.Left, R.Top,
                     R.Right - R.Left, R.Bottom - R.Top);
}

std::string TKVXLogDispatcher::RectFtoString(const TKVXRectF& R) {
  return fmt::format("{{left ={}, Top ={}, Width ={}, Height ={}}}", R.Left, R.Top,
                     R.Right - R.Left, R.Bottom - R.Top);
}

bool FindLogSwitch(const std::vector<std::string>& AParams, std::string_view AName) {
  for (const auto& p : AParams) {
    // The length test requires exactly one prefix character. For "debug", "-DEBUG" and "/debug"
    // match, while "--debug" and "-debugx" do not.
    if (p.size() != AName.size() + 1 || (p[0] != '-' && p[0] != '/')) continue;
    if (std::equal(AName.begin(), AName.end(), p.begin() + 1, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return true;
  }
  return false;
}

TKVXPtr<TKVXLogDispatcher> InitLogDispatcher(const std::vector<std::string>& AParams) {
  auto dispatcher = MakeKVX<TKVXLogDispatcher>();
  // Publishing happens before any sink is attached, so records logged while the sinks below are
  // being made reach only those attached so far.
  SetGlobalLogging(TKVXPtr<IKVXLogging>(dispatcher));
  SetGlobalUtilsLog(TKVXPtr<KVXUtilsLogHook>(dispatcher));
  // "nolog" skips all three sinks. The two narrower switches matter only when it is absent.
  if (!FindLogSwitch(AParams, "nolog")) {
    dispatcher->AddLogger(MakeKVX<TKVXMemLog>());
    if (!FindLogSwitch(AParams, "nolog-bugreport"))
      dispatcher->AddLogger(MakeKVX<TKVXBugReportLog>());
    if (!FindLogSwitch(AParams, "nolog-console"))
      dispatcher->AddLogger(MakeKVX<TKVXLoggerToConsole>());
  }
  return dispatcher;
}

void FinalizeLogDispatcher() {
  SetGlobalLogging(nullptr);
  SetGlobalUtilsLog(nullptr);
}

void ApplyDebugSwitch(const std::vector<std::string>& AParams) {
  // Only sinks attached at this moment are lowered; a sink attached later keeps its own level.
  if (!FindLogSwitch(AParams, "debug")) return;
  if (auto logging = GlobalLogging()) logging->SetLogLevelToAllSpecificLogger(lvDebug);
}

}  // namespace kvx
