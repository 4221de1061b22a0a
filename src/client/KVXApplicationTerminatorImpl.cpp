/*
 * Ends the client process in a fixed order. Terminate runs named steps in turn, and each step logs
 * a std::exception and carries on. The steps save the window position, flush both stages' scenes,
 * stop the input reader, refresh the run-at-startup entry, stop the thread pools and stop the two
 * async call managers. It then drops its weak references, flushes the logs and exits through
 * ExitProcess if one is set, and through _exit otherwise. Only weak references to the stage
 * controllers are kept, so each step checks that its controller still exists.
 */
#include "client/KVXApplicationTerminatorImpl.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "foundation/logging/KVXLogging.h"
#include "foundation/logging/syslog/KVXSysLog.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadPool.h"
#include "ui/KVXStageViews.h"

namespace kvx {

// Asynchronous loggers get up to 3000 ms. stdio is flushed by hand because _exit skips the usual
// flushing of stdio buffers.
void FlushClientLogs() {
  if (auto dispatcher = Supports<IKVXLogDispatcher>(GlobalLogging()))
    FlushAsyncLoggers(dispatcher, std::chrono::milliseconds(3000));
  std::fflush(stdout);
  std::fflush(stderr);
}

TKVXApplicationTerminator::TKVXApplicationTerminator(
    const TKVXPtr<IKVXStageController>& AMainStageController, TKVXPtr<IKVXInputReader> AInputReader,
    const TKVXPtr<IKVXStageController>& ANotificationStageController,
    TKVXApplicationTerminatorOptions AOptions)
    : FInputReader(std::move(AInputReader)), FOptions(std::move(AOptions)) {
  if (AMainStageController) {
    FMainStageController = MakeWeakRef(AMainStageController);
    KVX_ASSERT(FMainStageController, "msc");
  }
  if (ANotificationStageController) {
    FNotificationStageController = MakeWeakRef(ANotificationStageController);
    KVX_ASSERT(FNotificationStageController, "nsc");
  }
}

void TKVXApplicationTerminator::Terminate() {
  // A second call returns at once.
  if (FTerminating) return;
  FTerminating = true;
  UtilsLogDebug(this, "%s", "procedure TKVXApplicationTerminator.Terminate");

  // Each step goes on past a failing one: the process ends in every case.
  auto step = [this](const char* AName, auto&& AProc) {
    try {
      AProc();
    } catch (const std::exception& e) {
      GlobalUtilsLog()->LogError(this, e, std::string("Orderly exit: ") + AName + " failed");
    }
  };
  step("storing the window position", [this] {
    if (auto stage = WeakRefGetAs<IKVXStageController>(FMainStageController))
      if (auto window = Supports<IKVXWindowPositionSaver>(stage->GetStageView()))
        window->SavePosition();
  });
  step("flushing the stages", [this] {
    if (auto stage = WeakRefGetAs<IKVXStageController>(FMainStageController))
      stage->FlushAllScenes();
    if (auto stage = WeakRefGetAs<IKVXStageController>(FNotificationStageController))
      stage->FlushAllScenes();
  });
  step("stopping the input reader", [this] {
    if (FInputReader) FInputReader->Stop();
  });
  // The entry is refreshed only when it is already registered and the process was not started with
  // /SubProcess.
  step("refreshing the run-at-startup entry", [this] {
    if (FOptions.RunAtStartup && !HasSwitch(FOptions.Parameters, "/SubProcess") &&
        FOptions.RunAtStartup->IsRegistered())
      FOptions.RunAtStartup->RegisterCurrentProgram();
  });
  step("stopping the thread pools", [] { TerminateThreadPools(); });
  // The connection manager first, then the main one; each runs what it accepted before.
  step("stopping the main-thread calls", [] {
    for (auto sender : {GetAsyncCallSender(), GetMainAsyncCallSender()})
      if (auto manager = Supports<IKVXAsyncCallManager>(sender)) manager->Stop();
  });
  FMainStageController = nullptr;
  FNotificationStageController = nullptr;
  UtilsLogDebug(this, "%s", "Before Application.Terminate;");
  UtilsLogInfo(this, "%s", "Varnel Communication Client ends");
  FlushClientLogs();
  // A supplied ExitProcess takes the place of _exit.
  if (FOptions.ExitProcess)
    FOptions.ExitProcess(0);
  else
    ::_exit(0);
}

}  // namespace kvx
