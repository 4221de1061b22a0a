#pragma once
// The runner of other programs (client versions, installers) that reads their output by lines,
// and the child's side of what a parent client reads. Exec blocks its caller until the child ends
// when it waits; each redirected stream then has a reader thread of its own for the length of the
// call, and the stream's callback runs on it. Any thread.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

using TKVXPipeLineProc = std::function<void(const std::string& ALine)>;
// A breakpoint's address as it was listed, and the child's process id.
using TKVXBreakpointProc = std::function<void(uintptr_t AAddress, pid_t AProcess)>;

class TWinUtils {
 public:
  static constexpr int NotWaited = -1;

  // Starts the program and returns NotWaited at once; standard input is /dev/null, output and
  // error are this process's.
  static int Run(const std::string& AProgram, const std::vector<std::string>& AArguments);
  // Waits; the exit code, with the output's lines in AOutputLines; standard error is inherited.
  static int Run(const std::string& AProgram, const std::vector<std::string>& AArguments,
                 std::vector<std::string>& AOutputLines);
  // Waits; each stream goes to its callback when one is given, else it is inherited. The exit
  // code.
  static int Run(const std::string& AProgram, const std::vector<std::string>& AArguments,
                 const TKVXPipeLineProc& AOnOutput, const TKVXPipeLineProc& AOnError);
  // Breakpoints stood for runs under a debugger on the original platform, which are not ported:
  // the child runs as above and a warning says so; AOnBreakpoint is never called.
  static int Run(const std::string& AProgram, const std::vector<std::string>& AArguments,
                 const TKVXPipeLineProc& AOnOutput, const TKVXPipeLineProc& AOnError,
                 const std::vector<uintptr_t>& ABreakpoints,
                 const TKVXBreakpointProc& AOnBreakpoint);

  // Every argument reaches the child whole. A waited child shares this process's standard input,
  // dies with the calling thread, and never outlives the call: when a callback raises, the child
  // is killed, reaped, and the exception passes on. The exit code (128 + the signal for a child a
  // signal ended), or NotWaited. Raises EKVXOSError when the program cannot be started.
  static int Exec(const std::string& AProgram, const std::vector<std::string>& AArguments,
                  const TKVXPipeLineProc& AOnOutput, const TKVXPipeLineProc& AOnError, bool AWait,
                  const std::vector<uintptr_t>& ABreakpoints,
                  const TKVXBreakpointProc& AOnBreakpoint);
};

// Cuts bytes into lines as they come: a line ends at "\r\n" or "\n", empty lines count, and the
// piece after the last line end is held back until more comes or Finish. Lines are handed on as
// UTF-8 with malformed bytes replaced; a line longer than the limit (its line end not counted)
// is handed on in pieces of at most that many bytes, cut between characters where one ends near
// the limit. One thread.
class TKVXPipeLineSplitter {
 public:
  static constexpr size_t DefaultMaxLineBytes = 64 * 1024;

  explicit TKVXPipeLineSplitter(TKVXPipeLineProc ACallback,
                                size_t AMaxLineBytes = DefaultMaxLineBytes);
  void Append(std::string_view ABytes);
  // The held-back piece, when it is not empty.
  void Finish();

 private:
  void Deliver(std::string_view APiece);

  TKVXPipeLineProc FCallback;
  size_t FMaxLineBytes;
  std::string FPending;
  size_t FSearched = 0;  // FPending holds no line end before this
};

// Reads the descriptor 255 bytes at a time until its end or a read error and hands the lines to
// ACallback in order (see TKVXPipeLineSplitter), the last piece included.
void ReadPipeLines(int AFd, const TKVXPipeLineProc& ACallback);

// The line a child client writes on its standard error when its user is back at server selection.
inline constexpr std::string_view KVVMDisconnectedLine = "VVM[DISCONNECTED]";
// The child's side: a line break, then KVVMDisconnectedLine as a line (CR LF), written whole to
// AFd; raises EKVXOSError on a write error.
void WriteVVMDisconnected(int AFd = STDERR_FILENO);

}  // namespace kvx
