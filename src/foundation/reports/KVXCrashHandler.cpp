#include "foundation/reports/KVXCrashHandler.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <boost/stacktrace.hpp>

#include "foundation/logging/KVXMemLog.h"
#include "foundation/reports/KVXBugReport.h"

namespace kvx {
namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t MaxFrames = 128;

// Everything the handler needs is prepared at install: it must not allocate before the raw
// frames are on disk.
char GReportPath[4096];
unsigned GWatchdogSeconds = 10;
std::atomic<bool> GInCrash{false};
std::atomic<int> GCrashSignal{0};
std::atomic<int> GReportFd{-1};
std::atomic<bool> GInstalled{false};
struct sigaction GPrevious[sizeof FatalSignals / sizeof FatalSignals[0]];
char GAltStack[64 * 1024];

void Put(int fd, const char* s, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}
void Put(int fd, const char* s) { Put(fd, s, std::strlen(s)); }

void PutHex(int fd, uintptr_t v) {
  char buf[2 + 16];
  buf[0] = '0';
  buf[1] = 'x';
  for (int i = 0; i < 16; ++i) buf[2 + i] = "0123456789ABCDEF"[(v >> (60 - 4 * i)) & 0xF];
  Put(fd, buf, sizeof buf);
}

void PutDec(int fd, long v, int width = 0) {
  char buf[24];
  int n = 0;
  unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    buf[sizeof buf - 1 - n++] = char('0' + u % 10);
    u /= 10;
  } while (u && n < 20);
  while (n < width) buf[sizeof buf - 1 - n++] = '0';
  if (v < 0) buf[sizeof buf - 1 - n++] = '-';
  Put(fd, buf + sizeof buf - n, size_t(n));
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
  }
  return "signal";
}

// UTC, computed by hand: the C library's time conversions take locks.
void PutUtcNow(int fd) {
  const long t = long(::time(nullptr));
  long days = t / 86400, secs = t % 86400;
  // civil-from-days
  days += 719468;
  const long era = days / 146097, doe = days - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  const long y = yoe + era * 400 + (m <= 2);
  PutDec(fd, y, 4), Put(fd, "-"), PutDec(fd, m, 2), Put(fd, "-"), PutDec(fd, d, 2), Put(fd, " ");
  PutDec(fd, secs / 3600, 2), Put(fd, ":"), PutDec(fd, secs / 60 % 60, 2), Put(fd, ":");
  PutDec(fd, secs % 60, 2), Put(fd, " UTC");
}

// Dies of ASignal the default way; from inside its own handler, where it is blocked.
[[noreturn]] void DieOf(int ASignal) {
  ::signal(ASignal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, ASignal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(ASignal);
  ::_exit(128 + ASignal);
}

// The watchdog: the report took too long (a lock held by a thread that will never run again).
void OnWatchdog(int) {
  const int fd = GReportFd.load();
  if (fd >= 0) Put(fd, "\n[The report was cut short: it took too long]\n");
  DieOf(GCrashSignal.load());
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  if (!GInCrash.exchange(true)) {
    GCrashSignal.store(sig);
    struct sigaction watchdog {};
    watchdog.sa_handler = &OnWatchdog;
    sigemptyset(&watchdog.sa_mask);
    ::sigaction(SIGALRM, &watchdog, nullptr);
    ::alarm(GWatchdogSeconds);
    // Never over another report: a file of this name (a crash of the same second in a process
    // with the same id) is added to.
    int fd = ::open(GReportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(GReportPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    GReportFd.store(fd);
    if (fd >= 0) {
      Put(fd, "date/time: ");
      PutUtcNow(fd);
      Put(fd, "\n\n\nException:\nSignal ");
      PutDec(fd, sig);
      Put(fd, " (");
      Put(fd, SignalName(sig));
      Put(fd, ") at address ");
      PutHex(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
      Put(fd, " (OSException: True)\n\nStack trace:\n");
      boost::stacktrace::frame::native_frame_ptr_t frames[MaxFrames];
      const size_t n = boost::stacktrace::safe_dump_to(0, frames, sizeof frames);
      for (size_t i = 0; i < n && i < MaxFrames && frames[i]; ++i) {
        PutHex(fd, reinterpret_cast<uintptr_t>(frames[i]));
        Put(fd, "\n");
      }
      // Names need the symbol reader, which is not signal-safe: the raw frames above are
      // already on disk should it fail.
      Put(fd, "\nStack trace (names):\n");
      for (size_t i = 0; i < n && i < MaxFrames && frames[i]; ++i) {
        const std::string name = boost::stacktrace::frame(frames[i]).name();
        Put(fd, name.empty() ? "?" : name.c_str());
        Put(fd, "\n");
      }
      Put(fd, "\n\nLogs:\r\n");
      std::string logs;
      if (TryGetInMemoryLogs(logs)) Put(fd, logs.data(), logs.size());
      GReportFd.store(-1);
      ::close(fd);
    }
    ::alarm(0);
  }
  // Die of the same signal, as without the handler.
  DieOf(sig);
}

}  // namespace

std::string InstallCrashHandler(const std::string& AFolder, unsigned AWatchdogSeconds) {
  const std::string folder = AFolder.empty() ? BugReportsFolder() : AFolder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
  const std::string path =
      (std::filesystem::path(folder) /
       (std::string(stamp) + "_VarnelCrashReport_" + std::to_string(::getpid()) + ".txt"))
          .string();
  std::strncpy(GReportPath, path.c_str(), sizeof GReportPath - 1);
  GWatchdogSeconds = AWatchdogSeconds > 0 ? AWatchdogSeconds : 1;

  // Warm the unwinder and the symbol reader now, so the handler does not load them.
  (void)boost::stacktrace::stacktrace().size();

  stack_t ss{};
  ss.ss_sp = GAltStack;
  ss.ss_size = sizeof GAltStack;
  ::sigaltstack(&ss, nullptr);  // for stack overflows; per thread, so this covers the installer
  struct sigaction sa {};
  sa.sa_sigaction = &OnFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(FatalSignals); ++i)
    ::sigaction(FatalSignals[i], &sa, GInstalled.load() ? nullptr : &GPrevious[i]);
  GInstalled.store(true);
  return path;
}

void UninstallCrashHandler() {
  if (!GInstalled.exchange(false)) return;
  for (size_t i = 0; i < std::size(FatalSignals); ++i)
    ::sigaction(FatalSignals[i], &GPrevious[i], nullptr);
}

}  // namespace kvx
