/*
 * Runs programs and turns their output into lines. Exec either starts a program and lets it go, or
 * pipes standard output and error to one reader thread each; ReadPipeLines feeds a pipe into a
 * TKVXPipeLineSplitter, which cuts the bytes into lines no longer than its maximum, keeps UTF-8
 * characters whole and passes each line, sanitized, to the callback. The first exception a
 * callback raises kills the child and is rethrown once the child is reaped.
 */
#include "platform/KVXWinUtils.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "foundation/os/KVXUniqueFd.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "platform/KVXProcessSpawn.h"

namespace kvx {
namespace {

constexpr size_t PipeReadSize = 255;

// Where a piece of a too long line that starts at AStart ends: AMax bytes on, or up to three
// bytes earlier when a character would otherwise be cut.
size_t PipeLineCut(const std::string& AText, size_t AStart, size_t AMax) {
  // With AMax 4: if the byte at AStart+4 is a continuation byte (10xxxxxx), cut steps back to 3, 2
  // or 1 until a character start follows; if none does, AMax is kept. The caller keeps AStart+AMax
  // inside the text.
  size_t cut = AMax;
  while (cut > 1 && AMax - cut < 3 && (uint8_t(AText[AStart + cut]) & 0xC0) == 0x80) --cut;
  return (uint8_t(AText[AStart + cut]) & 0xC0) == 0x80 ? AMax : cut;
}

// The read end of a pipe whose write end the child gets.
struct TChildPipe {
  TKVXUniqueFd Read, Write;
  void Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) RaiseOSError(errno);
    Read.Reset(fds[0]);
    Write.Reset(fds[1]);
  }
};

// The first exception a reader's callback raised; the child is killed at once then, so that the
// other reader ends and the runner can leave.
class TPipeReaderFailure {
 public:
  explicit TPipeReaderFailure(pid_t AChild) : FChild(AChild) {}
  void Catch(std::exception_ptr AError) {
    std::lock_guard lock(FLock);
    if (!FError) FError = AError;
    ::kill(FChild, SIGKILL);
  }
  std::exception_ptr Error() {
    std::lock_guard lock(FLock);
    return FError;
  }

 private:
  pid_t FChild;
  std::mutex FLock;
  std::exception_ptr FError;
};

}  // namespace

int TWinUtils::Run(const std::string& AProgram, const std::vector<std::string>& AArguments) {
  return Exec(AProgram, AArguments, nullptr, nullptr, false, {}, nullptr);
}

int TWinUtils::Run(const std::string& AProgram, const std::vector<std::string>& AArguments,
                   std::vector<std::string>& AOutputLines) {
  AOutputLines.clear();
  // Only standard output is piped here; standard error is left as options has it.
  return Exec(
      AProgram, AArguments,
      [&AOutputLines](const std::string& ALine) { AOutputLines.push_back(ALine); }, nullptr, true,
      {}, nullptr);
}

int TWinUtils::Run(const std::string& AProgram, const std::vector<std::string>& AArguments,
                   const TKVXPipeLineProc& AOnOutput, const TKVXPipeLineProc& AOnError) {
  return Exec(AProgram, AArguments, AOnOutput, AOnError, true, {}, nullptr);
}

int TWinUtils::Run(const std::string& AProgram, const std::vector<std::string>& AArguments,
                   const TKVXPipeLineProc& AOnOutput, const TKVXPipeLineProc& AOnError,
                   const std::vector<uintptr_t>& ABreakpoints,
                   const TKVXBreakpointProc& AOnBreakpoint) {
  return Exec(AProgram, AArguments, AOnOutput, AOnError, true, ABreakpoints, AOnBreakpoint);
}

int TWinUtils::Exec(const std::string& AProgram, const std::vector<std::string>& AArguments,
                    const TKVXPipeLineProc& AOnOutput, const TKVXPipeLineProc& AOnError, bool AWait,
                    const std::vector<uintptr_t>& ABreakpoints,
                    const TKVXBreakpointProc& AOnBreakpoint) {
  if (!ABreakpoints.empty())
    UtilsLogWarning(nullptr,
                    "%s runs without its %d breakpoints: runs under a debugger are not supported",
                    AProgram, int(ABreakpoints.size()));
  TKVXSpawnOptions options;
  options.Argv.push_back(AProgram);
  options.Argv.insert(options.Argv.end(), AArguments.begin(), AArguments.end());
  if (!AWait) {
    options.StdIn = TKVXSpawnOptions::DevNull;
    // Not waited for: no pipes, the descriptor goes to ReapChildWhenEnded and NotWaited stands in
    // for an exit code.
    ReapChildWhenEnded(OpenProcessDescriptor(SpawnProcess(options)));
    return NotWaited;
  }

  TChildPipe output, error;
  if (AOnOutput) {
    output.Open();
    options.StdOut = output.Write.Get();
  }
  if (AOnError) {
    error.Open();
    options.StdErr = error.Write.Get();
  }
  options.KillWithParent = true;
  const pid_t child = SpawnProcess(options);
  // The parent closes its write ends; otherwise a reader would never see end of file after the
  // child exits.
  output.Write.Reset();
  error.Write.Reset();

  TPipeReaderFailure failure(child);
  std::vector<std::thread> readers;
  // Each reader thread calls its own callback, so output and error callbacks may run at the same
  // time.
  auto startReader = [&](const TKVXUniqueFd& AFd, const TKVXPipeLineProc& ACallback) {
    if (!AFd) return;
    readers.emplace_back([&failure, fd = AFd.Get(), &ACallback] {
      try {
        ReadPipeLines(fd, ACallback);
      } catch (...) {
        failure.Catch(std::current_exception());
      }
    });
  };
  try {
    startReader(output.Read, AOnOutput);
    startReader(error.Read, AOnError);
  } catch (...) {
    // If a thread cannot be started the child is killed, so readers already running reach end of
    // file and the joins return.
    failure.Catch(std::current_exception());
  }
  // Readers are joined before the child is reaped, and an error is rethrown only after its exit is
  // collected.
  for (auto& reader : readers) reader.join();
  const int exitCode = WaitForChildExit(child);
  if (const auto raised = failure.Error()) std::rethrow_exception(raised);
  return exitCode;
}

// At least 4 bytes, so stepping back up to three bytes for a UTF-8 character still leaves a piece
// of one byte or more.
TKVXPipeLineSplitter::TKVXPipeLineSplitter(TKVXPipeLineProc ACallback, size_t AMaxLineBytes)
    : FCallback(std::move(ACallback)), FMaxLineBytes(AMaxLineBytes < 4 ? 4 : AMaxLineBytes) {}

void TKVXPipeLineSplitter::Append(std::string_view ABytes) {
  FPending.append(ABytes);
  size_t start = 0;
  for (;;) {
    // FSearched is how much of FPending earlier calls searched without finding a newline, so those
    // bytes are not scanned again.
    const size_t end = FPending.find('\n', std::max(start, FSearched));
    // A CR at the end of what came may be the first half of a line end: it is not counted.
    size_t textEnd = end == std::string::npos ? FPending.size() : end;
    if (textEnd > start && FPending[textEnd - 1] == '\r') --textEnd;
    // With max 4 and input "abcdefg\n": "abcd" goes out as a piece, then "efg" as the line, and
    // nothing stays pending; a long line is cut even before its newline arrives.
    if (textEnd - start > FMaxLineBytes) {
      const size_t cut = PipeLineCut(FPending, start, FMaxLineBytes);
      Deliver(std::string_view(FPending).substr(start, cut));
      start += cut;
      continue;
    }
    if (end == std::string::npos) break;
    Deliver(std::string_view(FPending).substr(start, textEnd - start));
    start = end + 1;
  }
  FPending.erase(0, start);
  FSearched = FPending.size();
}

void TKVXPipeLineSplitter::Finish() {
  // A last line without a line end is delivered as it is.
  if (!FPending.empty()) Deliver(FPending);
  FPending.clear();
  FSearched = 0;
}

void TKVXPipeLineSplitter::Deliver(std::string_view APiece) {
  if (FCallback) FCallback(Utf8Sanitized(APiece));
}

void ReadPipeLines(int AFd, const TKVXPipeLineProc& ACallback) {
  TKVXPipeLineSplitter splitter(ACallback);
  char chunk[PipeReadSize];
  for (;;) {
    // Reads up to PipeReadSize bytes at a time; end of file or a read error ends the loop.
    const ssize_t n = ::read(AFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    splitter.Append(std::string_view(chunk, size_t(n)));
  }
  splitter.Finish();
}

void WriteVVMDisconnected(int AFd) {
  // Whatever the C library holds for standard error goes first, so the marker stays a line.
  if (AFd == STDERR_FILENO) std::fflush(stderr);
  // The leading line end closes any partial line already written.
  const std::string text = "\r\n" + std::string(KVVMDisconnectedLine) + "\r\n";
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(AFd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseOSError(errno);
    written += size_t(n);
  }
}

}  // namespace kvx
