/*
 * Reads commands from a file descriptor on a dedicated thread and runs them on the main thread.
 * TKVXInputReaderThread polls the descriptor together with a wake pipe and feeds each chunk it
 * reads to TKVXLineReader. The line reader splits the chunks into lines and passes each one
 * through the adapter. The adapter posts it as (true, line) to the main async sender.
 * TKVXStandardInputReader is the receiver: it interprets lines, and on (false, message) it stops
 * the thread and logs the error. TKVXThreadControl owns the thread; dropping its pointer
 * terminates the thread and waits for it.
 */
#include "foundation/os/KVXStandardInputReaderImpl.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/printf.h>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Formats an errno value as its number followed by the system message text.
std::string ErrorText(int AError) {
  return fmt::sprintf("Code=%d %s", AError, std::strerror(AError));
}

}  // namespace

std::string ProgramPath() {
  char buf[4096];
  // readlink does not add a terminating NUL, so the length it returns builds the string. One byte
  // is held back in the buffer, and any failure gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

TKVXLineReader::~TKVXLineReader() {
  // Clears the callback under the lock so that no call still running in ProcessRawInput can reach
  // a callback that is being released.
  std::lock_guard lock(FLock);
  FCallback = nullptr;
}

void TKVXLineReader::Init(const TKVXPtr<IKVXLineReaderCallback>& ACallback) {
  KVX_ASSERT(ACallback, "cb");
  std::lock_guard lock(FLock);
  FCallback = ACallback;
}

void TKVXLineReader::ProcessRawInput(const std::string& AInput) {
  // The lock is recursive, so a callback can call back into this reader on the same thread without
  // deadlocking.
  std::lock_guard lock(FLock);
  FBuffer += AInput;
  size_t start = 0;
  for (;;) {
    const size_t end = FBuffer.find_first_of("\r\n", start);
    if (end == std::string::npos) break;
    if (end > start && FCallback) FCallback->LineRead(FBuffer.substr(start, end - start));
    // Skips a whole run of CR and LF characters, so a CR LF pair or blank lines produce no empty
    // line. For example, with "ab\r\n\r\ncd" the reader reports "ab", start moves to 6, no end is
    // found, and "cd" stays buffered.
    start = FBuffer.find_first_not_of("\r\n", end);
    if (start == std::string::npos) start = FBuffer.size();
  }
  FBuffer.erase(0, start);
}

void TKVXLineReader::Reset() {
  std::lock_guard lock(FLock);
  FBuffer.clear();
}

void TKVXLineReader::Finalize() {
  // Dropping the callback here breaks the reference chain to the adapter and its receiver.
  TFinalizableInterfacedObject::Finalize();
  std::lock_guard lock(FLock);
  FCallback = nullptr;
}

void TKVXLineReaderCallbackToAsyncCallReceiverAdapter::LineRead(const std::string& ALine) {
  // The main manager is never stopped before the exit, so no line is lost while the
  // connection manager is stopped around a connection attempt.
  GetMainAsyncCallSender()->SendAsyncCall(FAsyncCallReciever, true, ALine);
}

TKVXInputReaderThread::TKVXInputReaderThread(int AInputHandle, TKVXPtr<IKVXLineReader> ALineReader,
                                             TKVXPtr<IKVXAsyncCallReceiver> AReceiver)
    : TKVXThreadBase(true),
      FInputHandle(AInputHandle),
      FAsyncCallReciever(std::move(AReceiver)),
      FLineReader(std::move(ALineReader)) {
  KVX_ASSERT(FAsyncCallReciever, "r");
  KVX_ASSERT(FLineReader, "lr");
  FLineReader->Init(MakeKVX<TKVXLineReaderCallbackToAsyncCallReceiverAdapter>(FAsyncCallReciever));
  // If the pipe cannot be created, both ends stay -1, and ExecuteStep then polls with a 250 ms
  // timeout instead of waiting for a wake byte.
  if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) FWake[0] = FWake[1] = -1;
  SetName("StdInReader");
}

TKVXInputReaderThread::~TKVXInputReaderThread() {
  // The thread is stopped before the pipe ends are closed, so poll never runs on closed
  // descriptors.
  TerminateAndWaitFor();
  for (int fd : FWake)
    if (fd >= 0) close(fd);
}

void TKVXInputReaderThread::Terminate() {
  TKVXThreadBase::Terminate();
  if (FWake[1] >= 0) {
    const char b = 1;
    // The byte wakes poll at once. The pipe is non-blocking, so Terminate does not block even if
    // the pipe is full, and the result of write is ignored.
    [[maybe_unused]] ssize_t n = write(FWake[1], &b, 1);
  }
}

void TKVXInputReaderThread::ExecuteStep() {
  // Each exception thrown in this step ends the thread and reaches NotifyThreadException.
  if (FInputHandle < 0) throw EKVXException("The input handle is not valid");
  pollfd fds[2] = {{FInputHandle, POLLIN, 0}, {FWake[0], POLLIN, 0}};
  const int r = poll(fds, FWake[0] >= 0 ? 2 : 1, FWake[0] >= 0 ? -1 : 250);
  if (r < 0) {
    if (errno == EINTR) return;
    throw EKVXException::CreateFmt("poll: %s", ErrorText(errno));
  }
  // A wake byte or a termination request ends the step without reading, even when input is also
  // ready.
  if (Terminated() || (fds[1].revents & POLLIN)) return;
  if (fds[0].revents & POLLNVAL) throw EKVXException("The input handle is not valid");
  // POLLHUP and POLLERR still lead to a read, so they end as "End of input" or as a read error. A
  // poll timeout leaves revents at zero and returns here.
  if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
  char buf[4096];
  const ssize_t n = read(FInputHandle, buf, sizeof(buf));
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    throw EKVXException::CreateFmt("read: %s", ErrorText(errno));
  }
  if (n == 0) throw EKVXException("End of input");
  FLineReader->ProcessRawInput(std::string(buf, size_t(n)));
}

void TKVXInputReaderThread::NotifyThreadException(const std::exception& AException) {
  TKVXThreadBase::NotifyThreadException(AException);
  // Posts false with the exception text, so the main thread stops the reader and logs the message.
  GetMainAsyncCallSender()->SendAsyncCall(FAsyncCallReciever, false,
                                          std::string(AException.what()));
}

TKVXThreadControl::TKVXThreadControl(TIdThreadPtr<TKVXThreadBase> AThread)
    : FThread(std::move(AThread)) {
  KVX_ASSERT(FThread, "t");
}

TKVXThreadControl::~TKVXThreadControl() { TerminateAndWaitFor(); }

void TKVXThreadControl::Start() {
  std::lock_guard lock(FLock);
  if (FThread) FThread->Start();
}

void TKVXThreadControl::TerminateAndWaitFor() {
  std::lock_guard lock(FLock);
  // After this call FThread is empty, so a later Start does nothing.
  FThread.reset();  // the deleter terminates and waits
}

TKVXPtr<IKVXThreadControl> TKVXInputReaderThreadFactory::CreateInputThreadControl(
    int AInputHandle, const TKVXPtr<IKVXAsyncCallReceiver>& AReceiver) {
  // Each thread gets a fresh line reader, so an unterminated tail left by an earlier thread is
  // never joined to new input.
  TKVXPtr<IKVXLineReader> lineReader = MakeKVX<TKVXLineReader>();
  TIdThreadPtr<TKVXThreadBase> thread =
      NewIdThread<TKVXInputReaderThread>(AInputHandle, lineReader, AReceiver);
  return MakeKVX<TKVXThreadControl>(std::move(thread));
}

TKVXStandardInputReader::TKVXStandardInputReader(
    int AInputHandle, TKVXPtr<IKVXCommandLineInterpreter> ACmdLineInterpreter,
    TKVXPtr<IKVXInputReaderThreadFactory> AInputReaderThreadFactory)
    : FInputHandle(AInputHandle),
      FInputReaderThreadFactory(std::move(AInputReaderThreadFactory)),
      FCmdLineInterpreter(std::move(ACmdLineInterpreter)) {
  KVX_ASSERT(FCmdLineInterpreter, "i");
  KVX_ASSERT(FInputReaderThreadFactory, "f");
}

TKVXStandardInputReader::~TKVXStandardInputReader() { Stop(); }

void TKVXStandardInputReader::Start() {
  // Stopping first keeps at most one reader thread. The new thread reports to this object through
  // the main manager.
  Stop();
  FReadThreadControl = FInputReaderThreadFactory->CreateInputThreadControl(
      FInputHandle, TKVXPtr<IKVXAsyncCallReceiver>(this));
  KVX_ASSERT(FReadThreadControl, "nn");
  FReadThreadControl->Start();
}

void TKVXStandardInputReader::Stop() {
  TKVXPtr<IKVXThreadControl> control;
  // The control is detached before waiting, so IsRunning is already false, and a Stop that runs
  // meanwhile finds nothing left to stop.
  control.Swap(FReadThreadControl);
  if (control) control->TerminateAndWaitFor();
}

void TKVXStandardInputReader::ReceiveAsyncCall(const TVariantArray& AParams) {
  KVX_ASSERT(AParams.size() == 2, "l2");
  try {
    // The first parameter tells a line (true) from an error report (false).
    if (!VariantToBool(AParams[0])) {
      Stop();
      UtilsLogError(this, "Error during %s inputs reading - %s", ProgramPath(),
                    VariantToString(AParams[1]));
      return;
    }
    const std::string line = VariantToString(AParams[1]);
    const TKVXCommandTokens tokens = SplitCommandLine(line);
    // Only the first token of the line is logged, not the whole line. The interpreter's result
    // text is discarded.
    UtilsLogInfo(this, "%s input: %s", ProgramPath(), tokens.empty() ? std::string() : tokens[0]);
    std::string result;
    FCmdLineInterpreter->Interpret(line, result);
  } catch (const std::exception& e) {
    // Exceptions are logged here and not passed on to the main manager that delivered the call.
    GlobalUtilsLog()->LogError(this, e, "");
  }
}

TKVXPtr<IKVXLineReader> NewLineReader() { return MakeKVX<TKVXLineReader>(); }
TKVXPtr<IKVXInputReaderThreadFactory> NewInputReaderThreadFactory() {
  return MakeKVX<TKVXInputReaderThreadFactory>();
}
TKVXPtr<IKVXInputReader> NewStandardInputReader(
    int AInputHandle, const TKVXPtr<IKVXCommandLineInterpreter>& ACmdLineInterpreter,
    const TKVXPtr<IKVXInputReaderThreadFactory>& AInputReaderThreadFactory) {
  return MakeKVX<TKVXStandardInputReader>(AInputHandle, ACmdLineInterpreter,
                                          AInputReaderThreadFactory);
}

}  // namespace kvx
