/*
 * Runs other programs through SpawnProcess and follows them through process descriptors (pidfds).
 * Exec takes an argument list and Execute splits a command line with SplitCommandLine; both start
 * the program in a new session with standard input and output on /dev/null. A started process is
 * waited for, handed to ReapChildWhenEnded, or its descriptor is given to the caller, who returns
 * it through CloseHandles. CloseProcess and WaitForTerminate open a fresh descriptor from the id
 * each time, so they are not limited to children started here.
 */
#include "platform/KVXProgramExecutorImpl.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "foundation/reports/KVXUtilsHooks.h"
#include "platform/KVXProcessSpawn.h"

namespace kvx {
namespace {

bool IsCommandLineBlank(char c) { return c == ' ' || c == '\t'; }

int WaitMilliseconds(std::chrono::milliseconds AWait) { return int(AWait.count()); }

}  // namespace

std::string QuoteCommandLineArgument(std::string_view AArgument) {
  std::string quoted = "\"";
  // For a"b the result is "a""b"; an empty argument gives "" and so still counts as one.
  for (char c : AArgument) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Example: "a""b" c "" yields a"b, c and an empty argument, since a doubled quote inside a quoted
// part adds one quote and a bare pair still sets inArgument; outside quotes a""b gives ab, each
// quote only toggling.
std::vector<std::string> SplitCommandLine(std::string_view ACommandLine) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false, quoted = false;
  for (size_t i = 0; i < ACommandLine.size(); ++i) {
    const char c = ACommandLine[i];
    if (!quoted && IsCommandLineBlank(c)) {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
      continue;
    }
    inArgument = true;
    if (c != '"') {
      current += c;
    } else if (quoted && i + 1 < ACommandLine.size() && ACommandLine[i + 1] == '"') {
      current += '"';
      ++i;
    } else {
      quoted = !quoted;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

TKVXProgramExecutor::TKVXProgramExecutor(TKVXProgramExecutorOptions AOptions)
    : FOptions(AOptions) {}

bool TKVXProgramExecutor::Exec(const std::string& AProgramPath, const std::string& AWorkDir,
                               const std::vector<std::string>& AArguments, uint32_t& AExitCode,
                               bool AWait) {
  TKVXSpawnOptions options;
  options.Argv.push_back(AProgramPath);
  options.Argv.insert(options.Argv.end(), AArguments.begin(), AArguments.end());
  options.WorkDir = AWorkDir;
  options.StdIn = options.StdOut = TKVXSpawnOptions::DevNull;
  options.NewSession = true;
  try {
    // SpawnProcess and the waits report failure by throwing EKVXOSError, so one catch turns every
    // failure into a logged false; when not waited for, the descriptor goes to ReapChildWhenEnded.
    const pid_t pid = SpawnProcess(options);
    if (AWait)
      AExitCode = uint32_t(WaitForChildExit(pid));
    else
      ReapChildWhenEnded(OpenProcessDescriptor(pid));
    return true;
  } catch (const EKVXOSError& e) {
    UtilsLogDebug(this, "%s failed with error: %x (%s)", AProgramPath, e.ErrorCode(),
                  std::strerror(e.ErrorCode()));
    return false;
  }
}

bool TKVXProgramExecutor::Execute(const std::string& ACommandLine, const std::string& AWorkDir,
                                  int AShowWindow, TKVXProcessInformation& AProcessInfo) {
  TKVXSpawnOptions options;
  options.Argv = SplitCommandLine(ACommandLine);
  options.WorkDir = AWorkDir;
  options.StdIn = options.StdOut = TKVXSpawnOptions::DevNull;
  options.NewSession = true;
  try {
    // An empty or all-blank command line is reported as ENOENT so it takes the same logged path.
    if (options.Argv.empty()) RaiseOSError(ENOENT);
    AProcessInfo.ProcessId = SpawnProcess(options);
    // Release hands the descriptor to AProcessInfo; the caller owns it until CloseHandles.
    AProcessInfo.ProcessHandle = OpenProcessDescriptor(AProcessInfo.ProcessId).Release();
    return true;
  } catch (const EKVXOSError& e) {
    UtilsLogDebug(this, "%s failed with error: %x (%s)", ACommandLine, e.ErrorCode(),
                  std::strerror(e.ErrorCode()));
    return false;
  }
}

bool TKVXProgramExecutor::CloseProcess(uint32_t AProcessId) {
  const TKVXUniqueFd process = OpenProcessDescriptor(pid_t(AProcessId));
  if (!process) return false;
  const int fd = process.Get();
  // With the default options each wait is 3000 ms, so a process that ignores SIGTERM is killed
  // after about 6 s and the call can last up to 9 s.
  if (WaitForProcessDescriptor(fd, WaitMilliseconds(FOptions.CloseWait))) return true;
  // SIGTERM stands for the close message the original platform posts to the program's windows.
  SignalProcessDescriptor(fd, SIGTERM);
  if (WaitForProcessDescriptor(fd, WaitMilliseconds(FOptions.TerminateWait))) return true;
  UtilsLogError(this, "Failed to close process pid=%d normaly, using TerminateProcess()",
                int(AProcessId));
  // The result is whether SIGKILL was sent, not whether the process ended within KillWait.
  const bool killed = SignalProcessDescriptor(fd, SIGKILL);
  if (!WaitForProcessDescriptor(fd, WaitMilliseconds(FOptions.KillWait)))
    UtilsLogWarning(this, "Process pid=%d is still running despite we tell it to terminate",
                    int(AProcessId));
  return killed;
}

void TKVXProgramExecutor::CloseHandles(TKVXProcessInformation& AProcessInfo) {
  // Wrapping the raw descriptor passes its ownership to ReapChildWhenEnded.
  if (AProcessInfo.ProcessHandle >= 0) ReapChildWhenEnded(TKVXUniqueFd(AProcessInfo.ProcessHandle));
  AProcessInfo.ProcessHandle = -1;
  AProcessInfo.ProcessId = 0;
}

bool TKVXProgramExecutor::WaitForTerminate(uint32_t AProcessId, uint32_t ATimeout) {
  const TKVXUniqueFd process = OpenProcessDescriptor(pid_t(AProcessId));
  return process && WaitForProcessDescriptor(process.Get(), int(ATimeout));
}

}  // namespace kvx
