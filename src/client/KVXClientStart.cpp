#include "client/KVXClientStart.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "client/KVXApplicationTerminatorImpl.h"
#include "client/KVXClientApplicationContext.h"
#include "client/KVXClientFactoryBindings.h"
#include "client/KVXClientFrontEnd.h"
#include "client/KVXClientPasswordStores.h"
#include "client/KVXClientSignals.h"
#include "client/KVXConnectParamManagerImpl.h"
#include "client/KVXDisplayProbe.h"
#include "client/KVXProgramStart.h"
#include "config/legacy/KVXClientConfig.h"
#include "foundation/logging/KVXLogDispatcherImpl.h"
#include "foundation/logging/KVXLoggerToConsole.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/os/KVXOSTools.h"
#include "foundation/os/KVXPath.h"
#include "foundation/remote/KVXInvokeRegistryHook.h"
#include "foundation/reports/KVXBugReport.h"
#include "foundation/reports/KVXCrashHandler.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXProgramVersion.h"
#include "foundation/text/KVXResourceStrings.h"
#include "foundation/timers/KVXChronoTrigger.h"
#include "media/KVXMediaRegistration.h"
#include "meeting/inmeeting/KVXInMeetingRegistration.h"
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
  // Listens from the moment the lock is held until the receiver takes it over.
  std::unique_ptr<TKVXInstanceChannelServer> EarlyServer;
  TKVXPtr<IKVXLaunchParamSender> Sender;  // a second instance's only
  // A termination signal that came before the terminator existed: the start ends the program
  // in order as soon as it has one.
  bool ExitRequested = false;
};

[[noreturn]] void EndProcess(TKVXClientProgram* AProgram, int AExitCode) {
  if (AProgram && AProgram->Receiver) AProgram->Receiver->Stop();
  if (AProgram && AProgram->EarlyServer) AProgram->EarlyServer->Stop();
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

// For the process tests: KVX_TEST_SIGNAL_AT names a point of the start at which the client sends
// itself SIGTERM, KVX_TEST_STOP_AT one at which it stops itself (SIGSTOP) until the test lets it
// go on, so that what arrives at that point of the start can be shown to be handled.
void SignalSelfAt(const char* APoint) {
  static const char* const term = std::getenv("KVX_TEST_SIGNAL_AT");
  static const char* const stop = std::getenv("KVX_TEST_STOP_AT");
  if (term && std::strcmp(term, APoint) == 0) ::raise(SIGTERM);
  if (stop && std::strcmp(stop, APoint) == 0) ::raise(SIGSTOP);
}

// The earliest point of the program's own code: the static initialization of its units, while
// the shared libraries have started but main has not.
const bool GSignalAtStaticInit = (SignalSelfAt("static-init"), true);

bool HasDisplayFor(const std::optional<TKVXParameterList>& AParameters) {
  if (!KVXHasDisplay() || HasSwitch(AParameters, "/silent") ||
      HasSwitch(AParameters, "/SubProcess"))
    return false;
  std::string display;
  if (DisplayReachable(display)) return true;
  const std::string text =
      "display \"" + display + "\" cannot be reached; the client runs without a window";
  UtilsLogWarning(nullptr, "%s", "The " + text);
  std::fprintf(stderr, "KVXClient: the %s\n", text.c_str());
  return false;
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
  // Pending update programs (RunPendingSelfUpdates) are not started: the system's package manager
  // updates the client, and an update folder in the program folder is nobody's to fill.

  P.FrontEnd->StartUI(P.Context, P.Title);

  TKVXApplicationTerminatorOptions options;
  options.Parameters = P.Parameters;
  options.RunAtStartup = P.RunAtStartup;
  auto terminator = MakeKVX<TKVXApplicationTerminator>(P.FrontEnd->GetMainStageController(),
                                                       nullptr, nullptr, std::move(options));
  SetApplicationTerminator(terminator);
  P.Context->AddContextObject("applicationTerminator", terminator);
  if (P.ExitRequested) terminator->Terminate();

  // Only the holder of the single-instance lock receives what other instances send.
  if (P.LockHeld) {
    TKVXPtr<IKVXClientFrontEnd> frontEnd = P.FrontEnd;
    TKVXConnectParamManagerOptions receiverOptions;
    receiverOptions.ChannelDir = P.Instance.ChannelDir;
    receiverOptions.ClipboardText = [frontEnd] { return frontEnd->ClipboardText(); };
    receiverOptions.Server = std::move(P.EarlyServer);
    P.Receiver = MakeKVX<TKVXConnectParamManager>([frontEnd] { frontEnd->BringToFront(); },
                                                  terminator, std::move(receiverOptions));
    // A link on this instance's own command line takes the road of a handed-over one, ahead of
    // what other instances sent while this one was starting (the newer wins).
    if (P.Parameters && !P.Parameters->empty()) {
      TKVXInstanceMessage own{TKVXInstanceMessageType::imLaunchParams, *P.Parameters};
      TKVXPtr<TKVXConnectParamManager> receiver = P.Receiver;
      QueueInMainThread([receiver, own] { receiver->HandleMessage(own); });
    }
    if (!P.Receiver->Start())
      throw EKVXException("the receiver of other instances cannot listen: " +
                          P.Receiver->ErrorText());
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
  // Every text of the program from here on: English by identifier, translations from Res/lang.
  SetGlobalLangUIHook(MakeKVX<TKVXResourceStrings>(GetResDir() + "lang"));
  InstallClientPasswordStores();
  RegisterInMeetingUnits();
  RegisterMediaUnits();
}

void RunClientProgram(int argc, char** argv) {
  MarkMainThread();
  KeepLargeBlocksInHeap();
  // A peer that goes away mid-write must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  static TKVXClientProgram program;
  TKVXClientProgram& P = program;
  // First of all, so a request during the start is queued for the main loop, not lost.
  InstallTerminationSignals([](int ASignal) {
    UtilsLogInfo(nullptr, "Signal %d: orderly exit", ASignal);
    if (auto terminator = GetApplicationTerminator())
      terminator->Terminate();
    else
      program.ExitRequested = true;
  });
  SignalSelfAt("begin");
  try {
    InitializeClientUnits(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    SignalSelfAt("units");
    InitializeClientFactoryBindings();
    P.Title = ClientTitle();
    UtilsLogInfo(nullptr, "%s", P.Title + " starts");
    P.Parameters = BuildLaunchParameterList(argc, argv);

    P.Instance.LockFile = DefaultInstanceLockFile(KInstanceMutexName, ConfigDir());
    P.Instance.ChannelDir = DefaultInstanceChannelDir(ConfigDir());
    std::string instanceError;
    switch (DecideInstance(P.Parameters, P.Instance, P.Lock, P.Sender, instanceError)) {
      case TKVXInstanceDecision::idLockFailed:
        FailStart(&P, "the single-instance lock cannot be made: " + instanceError);
      case TKVXInstanceDecision::idHandOverFailed:
        UtilsLogError(nullptr, "%s", "Another instance runs but " + instanceError);
        std::fprintf(stderr, "KVXClient: %s\n", instanceError.c_str());
        EndProcess(&P, 1);
      case TKVXInstanceDecision::idHandedOver:
        UtilsLogInfo(nullptr, "%s", "Another instance runs; this one ends");
        EndProcess(&P, 0);
      case TKVXInstanceDecision::idRunAsFirst:
        break;
    }
    P.LockHeld = !HasSwitch(P.Parameters, "/silent") && !HasSwitch(P.Parameters, "/SubProcess");
    if (P.LockHeld) {
      // Other instances are heard from now on; what they send waits for the receiver.
      P.EarlyServer = std::make_unique<TKVXInstanceChannelServer>(P.Instance.ChannelDir,
                                                                  KParamReceiverName, nullptr);
      if (!P.EarlyServer->Start())
        FailStart(&P,
                  "the receiver of other instances cannot listen: " + P.EarlyServer->ErrorText());
      // Only the holder of the lock may replace the configuration with a leftover one.
      TakeLeftoverConfigFiles();
    }
    SignalSelfAt("lock-held");

    SetLanguage(TKVXLanguages::wlSystem);
    ApplyRunAtStartupDefault(P);
    P.FrontEnd = HasDisplayFor(P.Parameters) ? NewQtFrontEnd() : NewHeadlessFrontEnd();
    SignalSelfAt("frontend");
  } catch (const std::exception& e) {
    FailStart(&P, e.what());
  } catch (...) {
    FailStart(&P, "unknown error");
  }

  int exitCode = 0;
  try {
    exitCode = P.FrontEnd->Run(argc, argv, [] {
      try {
        SignalSelfAt("first-turn");
        StartApplication(program);
      } catch (const std::exception& e) {
        FailStart(&program, e.what());
      } catch (...) {
        FailStart(&program, "unknown error");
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
