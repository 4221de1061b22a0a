#include "client/KVXClientStart.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>

#include "client/KVXApplicationTerminatorImpl.h"
#include "client/KVXClientApplicationContext.h"
#include "client/KVXClientFactoryBindings.h"
#include "client/KVXClientFrontEnd.h"
#include "client/KVXClientPasswordStores.h"
#include "client/KVXClientSignals.h"
#include "client/KVXConnectParamManagerImpl.h"
#include "client/KVXProgramStart.h"
#include "config/legacy/KVXClientConfig.h"
#include "foundation/logging/KVXLogDispatcherImpl.h"
#include "foundation/logging/KVXLoggerToConsole.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/os/KVXPath.h"
#include "foundation/remote/KVXInvokeRegistryHook.h"
#include "foundation/reports/KVXBugReport.h"
#include "foundation/reports/KVXCrashHandler.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXProgramVersion.h"
#include "foundation/timers/KVXChronoTrigger.h"
#include "meeting/KVXInMeetingRightsRegistration.h"
#include "platform/KVXRunAtStartupRegistrar.h"
#include "platform/KVXSingleInstance.h"
#include "platform/KVXWindowsRegistryEditor.h"
#include "ui/KVXUIStart.h"

namespace kvx {
namespace {

// What the program keeps between its body and the first turn of its main loop.
struct TKVXClientProgram {
  std::optional<TKVXParameterList> Parameters;
  std::string Title;
  TKVXSingleInstanceLock Lock;
  bool LockHeld = false;
  TKVXInstanceSetup Instance;
  TKVXPtr<IKVXClientFrontEnd> FrontEnd;
  TKVXPtr<IKVXApplicationContext> Context;
  TKVXPtr<IKVXRunAtStartupRegistrar> RunAtStartup;
  TKVXPtr<TKVXConnectParamManager> Receiver;
};

[[noreturn]] void EndProcess(TKVXClientProgram* AProgram, int AExitCode) {
  if (AProgram && AProgram->Receiver) AProgram->Receiver->Stop();
  FlushClientLogs();
  if (AProgram) AProgram->Lock.Release();
  // No unit finalization: pool, scheduler and channel threads may still run.
  ::_exit(AExitCode);
}

// A failure of the start: on standard error and in the log, then the process ends with code 1.
[[noreturn]] void FailStart(TKVXClientProgram* AProgram, const std::string& AText) {
  UtilsLogError(nullptr, "%s", "Start failed: " + AText);
  std::fprintf(stderr, "KVXClient: start failed: %s\n", AText.c_str());
  EndProcess(AProgram, 1);
}

bool HasDisplayFor(const std::optional<TKVXParameterList>& AParameters) {
  return KVXHasDisplay() && !HasSwitch(AParameters, "/silent") &&
         !HasSwitch(AParameters, "/SubProcess");
}

void ApplyRunAtStartupDefault(TKVXClientProgram& AProgram) {
  try {
    auto editor = MakeKVX<TKVXWindowsRegistryEditor>();
    AProgram.RunAtStartup = MakeKVX<TKVXRunAtStartupRegistrar>(editor);
    InitRunAtStartup(editor, AProgram.RunAtStartup);
  } catch (...) {
    // The step logs its own errors and never stops the start.
  }
}

// The first turn of the main loop.
void StartApplication(TKVXClientProgram& P) {
  P.Context = CreateClientApplicationContext(P.Parameters);
  auto* launch = P.Context->GetContextObjectAs<TKVXClientLaunchParameters>("LaunchParameters");
  KVX_ASSERT(launch, "lp");
  if (auto config = GlobalClientConfig()) SetLanguage(LanguageIndex(config->GetLanguage()));
  if (launch->SilentMode())
    UtilsLogInfo(nullptr, "%s", "Silent mode: standard-input commands are not served yet");

  P.FrontEnd->StartUI(P.Context, P.Title);

  TKVXApplicationTerminatorOptions options;
  options.Parameters = P.Parameters;
  options.RunAtStartup = P.RunAtStartup;
  auto terminator = MakeKVX<TKVXApplicationTerminator>(P.FrontEnd->GetMainStageController(),
                                                       nullptr, nullptr, std::move(options));
  SetApplicationTerminator(terminator);
  P.Context->AddContextObject("applicationTerminator", terminator);

  // Only the holder of the single-instance lock receives what other instances send.
  if (P.LockHeld) {
    TKVXPtr<IKVXClientFrontEnd> frontEnd = P.FrontEnd;
    TKVXConnectParamManagerOptions receiverOptions;
    receiverOptions.ChannelDir = P.Instance.ChannelDir;
    receiverOptions.ClipboardText = [frontEnd] { return frontEnd->ClipboardText(); };
    P.Receiver = MakeKVX<TKVXConnectParamManager>([frontEnd] { frontEnd->BringToFront(); },
                                                  terminator, std::move(receiverOptions));
    if (!P.Receiver->Start())
      throw EKVXException("the receiver of other instances cannot listen: " +
                          P.Receiver->ErrorText());
    // A link on this instance's own command line takes the road of a handed-over one.
    if (P.Parameters && !P.Parameters->empty()) {
      TKVXInstanceMessage own{TKVXInstanceMessageType::imLaunchParams, *P.Parameters};
      TKVXPtr<TKVXConnectParamManager> receiver = P.Receiver;
      QueueInMainThread([receiver, own] { receiver->HandleMessage(own); });
    }
  }
  UtilsLogInfo(nullptr, "%s", P.Title + " is running");
}

}  // namespace

std::string ClientTitle() {
  return std::string(KClientTitle) + " " + CurrentProtocolVersion().ToString();
}

void InitializeClientUnits(const std::vector<std::string>& AArguments) {
  InitializePaths();
  ConsoleLogSetup();
  InitLogDispatcher(AArguments);
  ApplyDebugSwitch(AArguments);
  InitBugReport();
  InstallCrashHandler();
  GetSchedulerThread();
  InitializeAsyncCallManagers();
  InstallInvokeRegistryHook();
  InstallClientPasswordStores();
  RegisterInMeetingRightsFactory();
}

void RunClientProgram(int argc, char** argv) {
  MarkMainThread();
  // A peer that goes away mid-write must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  static TKVXClientProgram program;
  TKVXClientProgram& P = program;
  try {
    InitializeClientUnits(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    InitializeClientFactoryBindings();
    P.Title = ClientTitle();
    UtilsLogInfo(nullptr, "%s", P.Title + " starts");
    P.Parameters = BuildLaunchParameterList(argc, argv);

    P.Instance.LockFile = DefaultInstanceLockFile(KInstanceMutexName, ConfigDir());
    P.Instance.ChannelDir = DefaultInstanceChannelDir(ConfigDir());
    std::string lockError;
    switch (DecideInstance(P.Parameters, P.Instance, P.Lock, lockError)) {
      case TKVXInstanceDecision::idLockFailed:
        FailStart(&P, "the single-instance lock cannot be made: " + lockError);
      case TKVXInstanceDecision::idHandedOver:
        UtilsLogInfo(nullptr, "%s", "Another instance runs; this one ends");
        EndProcess(&P, 0);
      case TKVXInstanceDecision::idRunAsFirst:
        break;
    }
    P.LockHeld = !HasSwitch(P.Parameters, "/silent") && !HasSwitch(P.Parameters, "/SubProcess");

    SetLanguage(TKVXLanguages::wlSystem);
    ApplyRunAtStartupDefault(P);
    P.FrontEnd = HasDisplayFor(P.Parameters) ? NewQtFrontEnd() : NewHeadlessFrontEnd();
  } catch (const std::exception& e) {
    FailStart(&P, e.what());
  } catch (...) {
    FailStart(&P, "unknown error");
  }

  InstallTerminationSignals([](int ASignal) {
    UtilsLogInfo(nullptr, "Signal %d: orderly exit", ASignal);
    if (auto terminator = GetApplicationTerminator()) terminator->Terminate();
  });

  int exitCode = 0;
  try {
    exitCode = P.FrontEnd->Run(argc, argv, [&P] {
      try {
        StartApplication(P);
      } catch (const std::exception& e) {
        FailStart(&P, e.what());
      } catch (...) {
        FailStart(&P, "unknown error");
      }
    });
  } catch (const std::exception& e) {
    FailStart(&P, e.what());
  }
  // The main loop ended by itself rather than through the terminator.
  UtilsLogInfo(nullptr, "%s", P.Title + " ends");
  EndProcess(&P, exitCode);
}

}  // namespace kvx
