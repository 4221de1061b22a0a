#pragma once
// Starting a child program and waiting for it. The child is forked and then takes only
// async-signal-safe steps (its descriptors, folder, session, signal defaults and the parent-death
// signal) before exec: posix_spawn has every step but the last, which the runner's children need.
// Any thread.

#include <sys/types.h>

#include <string>
#include <vector>

#include "foundation/os/KVXUniqueFd.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

// An operating-system failure: "System Error. Code: %d. %s" with errno and its text.
class EKVXOSError : public EKVXException {
 public:
  explicit EKVXOSError(int AErrorCode);
  int ErrorCode() const noexcept { return FErrorCode; }

 private:
  int FErrorCode;
};
[[noreturn]] void RaiseOSError(int AErrno);

struct TKVXSpawnOptions {
  static constexpr int Inherit = -1;  // this process's own descriptor
  static constexpr int DevNull = -2;  // /dev/null

  std::vector<std::string> Argv;  // Argv[0]: the program's path, run as given (no PATH search)
  std::string WorkDir;            // empty: this process's current folder
  // Otherwise a descriptor of this process, above 2, placed as the child's 0, 1 or 2.
  int StdIn = Inherit;
  int StdOut = Inherit;
  int StdErr = Inherit;
  bool NewSession = false;  // away from this process's terminal and its job-control signals
  // SIGKILL when the calling thread ends (and so when this process does), for a child that is
  // waited for by that thread.
  bool KillWithParent = false;
};

// Starts the program and gives its process id. The child starts with every signal at its default
// and none blocked, and inherits no descriptor beyond 0, 1 and 2. Raises EKVXOSError, with exec's
// own error when the program could not be run.
pid_t SpawnProcess(const TKVXSpawnOptions& AOptions);

// Waits for a child of this process without limit and gives its exit code (see ExitCodeOfStatus).
// Raises EKVXOSError.
int WaitForChildExit(pid_t APid);
// The exit status of a normal end; 128 + the signal number for a child a signal ended.
int ExitCodeOfStatus(int AStatus);

// A descriptor that refers to the process (a pidfd), empty when it no longer exists.
TKVXUniqueFd OpenProcessDescriptor(pid_t APid);
// Whether the signal was sent to the process of the descriptor.
bool SignalProcessDescriptor(int APidFd, int ASignal);
// Whether the process of the descriptor ended within ATimeoutMs (-1: without limit).
bool WaitForProcessDescriptor(int APidFd, int ATimeoutMs);
// For a child nobody waits for: a thread of its own reaps it once it ends, so it does not stay a
// zombie. AProcess is the child's descriptor, or empty for a child that already ended.
void ReapChildWhenEnded(TKVXUniqueFd AProcess);

}  // namespace kvx
