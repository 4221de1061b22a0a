#pragma once
// Starting, waiting for and ending other programs by process id. Any thread.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

// A process as Execute hands it out: its id and a descriptor that refers to it (a pidfd), -1
// once closed. The original platform's thread handle has no counterpart here.
struct TKVXProcessInformation {
  int ProcessHandle = -1;
  pid_t ProcessId = 0;
};

class IKVXProgramExecutor : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{97CC7C4C-C773-4B91-8D44-E7A5D8A1E22B}");
  // Starts AProgramPath with AArguments, each passed whole, in a session of its own with standard
  // input and output on /dev/null, in AWorkDir (the current folder when empty). With AWait it
  // waits without limit and sets AExitCode. True when the program started.
  virtual bool Exec(const std::string& AProgramPath, const std::string& AWorkDir,
                    const std::vector<std::string>& AArguments, uint32_t& AExitCode,
                    bool AWait) = 0;
  // Starts the command line (SplitCommandLine) as Exec does, not waited for, and fills
  // AProcessInfo; AShowWindow has no meaning here. False, with a debug line, when it cannot.
  virtual bool Execute(const std::string& ACommandLine, const std::string& AWorkDir,
                       int AShowWindow, TKVXProcessInformation& AProcessInfo) = 0;
  // Gives the process time to end, then asks it (SIGTERM), then kills it (SIGKILL). True when it
  // ended in one of the first two waits or the kill was sent; false when there is no such process.
  virtual bool CloseProcess(uint32_t AProcessId) = 0;
  // Closes the descriptor that is set and clears it. A child of this process is reaped once it
  // has ended; its id no longer names it then.
  virtual void CloseHandles(TKVXProcessInformation& AProcessInfo) = 0;
  // Whether the process ended within ATimeout milliseconds; false when there is no such process.
  virtual bool WaitForTerminate(uint32_t AProcessId, uint32_t ATimeout) = 0;
};

// One argument of a command line: in double quotes, an inner double quote doubled.
std::string QuoteCommandLineArgument(std::string_view AArgument);
// The arguments of a command line: blanks (spaces, tabs) separate them outside double quotes; a
// double quote opens or closes a quoted part, and two of them inside one stand for one. Nothing
// else is special, so paths keep their backslashes.
std::vector<std::string> SplitCommandLine(std::string_view ACommandLine);

}  // namespace kvx
