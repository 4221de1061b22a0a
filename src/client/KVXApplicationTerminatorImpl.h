#pragma once
// The orderly exit of the client: the main window's position stored, the stages' scenes flushed,
// the standard-input reader, the thread pools and the main-thread call managers stopped, the log
// sinks flushed, then the process ends at once with exit code 0. Main thread.

#include <functional>
#include <optional>

#include "foundation/object/KVXWeakRef.h"
#include "foundation/os/KVXRegistry.h"
#include "foundation/os/KVXStandardInputReader.h"
#include "meeting/KVXLaunchParameters.h"
#include "ui/KVXApplicationTerminator.h"
#include "ui/KVXStage.h"

namespace kvx {

struct TKVXApplicationTerminatorOptions {
  // The program's parameters: a sub-process leaves the run-at-startup entry alone.
  std::optional<TKVXParameterList> Parameters;
  TKVXPtr<IKVXRunAtStartupRegistrar> RunAtStartup;  // may be nullptr
  // Ends the process; empty: flush standard output and error, then _exit.
  std::function<void(int AExitCode)> ExitProcess;
};

class TKVXApplicationTerminator : public TKVXInterfacedObject,
                                  public virtual IKVXApplicationTerminator {
 public:
  // The stage controllers are held weakly and may be nullptr (a client without a display has no
  // stage); one that is given must be weakly referencable ("msc", "nsc").
  TKVXApplicationTerminator(const TKVXPtr<IKVXStageController>& AMainStageController,
                            TKVXPtr<IKVXInputReader> AInputReader,
                            const TKVXPtr<IKVXStageController>& ANotificationStageController,
                            TKVXApplicationTerminatorOptions AOptions = {});

  // Runs once; a second call (a signal during the exit) does nothing.
  void Terminate() override;

 private:
  TKVXPtr<IKVXWeakRef> FMainStageController;
  TKVXPtr<IKVXWeakRef> FNotificationStageController;
  TKVXPtr<IKVXInputReader> FInputReader;
  TKVXApplicationTerminatorOptions FOptions;
  bool FTerminating = false;
};

// Waits (bounded) for the log sinks that write on their own threads, then flushes the standard
// streams.
void FlushClientLogs();

}  // namespace kvx
