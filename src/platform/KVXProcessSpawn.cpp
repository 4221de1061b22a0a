/*
 * Forks and execs a child from a plan built before the fork, so the child only applies it with
 * system calls. A close-on-exec pipe carries the child's errno back when a step or exec fails, and
 * reads end-of-file when exec succeeds. The parent then either returns the pid or reaps the child
 * and raises that errno. The other functions wait for children by pid or pidfd, signal them, and
 * reap unwaited children on detached threads.
 */
#include "platform/KVXProcessSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// What the forked child needs, all made before the fork: after it only async-signal-safe calls.
struct TSpawnChildPlan {
  char* const* Argv = nullptr;
  const char* WorkDir = nullptr;
  int Targets[3] = {-1, -1, -1};
  bool NewSession = false;
  bool KillWithParent = false;
  pid_t Parent = 0;
  int HighestFd = 0;
  int Report = -1;  // the error pipe's write end, closed by a successful exec
};

[[noreturn]] void FailSpawnChild(int AReport, int AErrno) {
  (void)!::write(AReport, &AErrno, sizeof AErrno);
  ::_exit(127);
}

[[noreturn]] void RunSpawnChild(const TSpawnChildPlan& APlan) {
  if (APlan.KillWithParent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) FailSpawnChild(APlan.Report, errno);
    // PR_SET_PDEATHSIG fires when the forking thread ends. If the parent ended before prctl, that
    // signal would never come, so the child exits at once when getppid no longer matches.
    if (::getppid() != APlan.Parent) ::_exit(127);  // the parent is gone already
  }
  if (APlan.NewSession && ::setsid() < 0) FailSpawnChild(APlan.Report, errno);
  for (int fd = 0; fd < 3; ++fd) {
    const int source = APlan.Targets[fd];
    if (source < 0) continue;
    // dup2 of a descriptor onto itself leaves close-on-exec set, so a target already at its own
    // number only has the flag cleared. For example, when stdin was closed, the /dev/null
    // descriptor can be fd 0 and still reaches the child.
    const int r = source == fd ? ::fcntl(fd, F_SETFD, 0) : ::dup2(source, fd);
    if (r < 0) FailSpawnChild(APlan.Report, errno);
  }
  if (APlan.WorkDir && ::chdir(APlan.WorkDir) != 0) FailSpawnChild(APlan.Report, errno);
  // The parent's blocked signals and ignored SIGPIPE are its own business, not the child's.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  // Setting SIGKILL and SIGSTOP fails; those results are ignored.
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &byDefault, nullptr);
  // A descriptor some library opened without close-on-exec (a lock, a socket) stays here.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = 3; fd <= APlan.HighestFd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::execve(APlan.Argv[0], APlan.Argv, environ);
  // Reached only when execve failed; its errno goes to the parent.
  FailSpawnChild(APlan.Report, errno);
}

int ReadSpawnReport(int AFd) {
  int childErrno = 0;
  ssize_t n;
  do {
    n = ::read(AFd, &childErrno, sizeof childErrno);
  } while (n < 0 && errno == EINTR);
  // End-of-file, meaning exec closed the pipe, gives 0; a full int is the child's errno.
  return n == ssize_t(sizeof childErrno) ? childErrno : 0;
}

int WaitForChildStatus(pid_t APid) {
  int status = 0;
  while (::waitpid(APid, &status, 0) < 0)
    if (errno != EINTR) RaiseOSError(errno);
  return status;
}

}  // namespace

EKVXOSError::EKVXOSError(int AErrorCode)
    : EKVXException(EKVXException::CreateFmt("System Error. Code: %d. %s", AErrorCode,
                                             std::strerror(AErrorCode))),
      FErrorCode(AErrorCode) {}

void RaiseOSError(int AErrno) { throw EKVXOSError(AErrno); }

pid_t SpawnProcess(const TKVXSpawnOptions& AOptions) {
  KVX_ASSERT(!AOptions.Argv.empty(), "argv");
  std::vector<char*> argv;
  // The pointers lead into AOptions' strings; the forked child has its own copy of memory, so they
  // stay valid there until exec.
  for (const auto& a : AOptions.Argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  TSpawnChildPlan plan;
  plan.Argv = argv.data();
  plan.WorkDir = AOptions.WorkDir.empty() ? nullptr : AOptions.WorkDir.c_str();
  plan.NewSession = AOptions.NewSession;
  plan.KillWithParent = AOptions.KillWithParent;
  plan.Parent = ::getpid();
  TKVXUniqueFd devNull;
  const int wanted[3] = {AOptions.StdIn, AOptions.StdOut, AOptions.StdErr};
  for (int fd = 0; fd < 3; ++fd) {
    // One /dev/null descriptor serves every target that asks for it; O_CLOEXEC keeps the parent's
    // copy out of other children.
    if (wanted[fd] == TKVXSpawnOptions::DevNull && !devNull) {
      devNull.Reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
      if (!devNull) RaiseOSError(errno);
    }
    plan.Targets[fd] = wanted[fd] == TKVXSpawnOptions::DevNull ? devNull.Get() : wanted[fd];
  }
  rlimit limit{};
  // Bound for marking descriptors when close_range fails: a soft limit of 1024 gives 1023, and an
  // unknown or large limit stops at 65535.
  plan.HighestFd = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                       ? int(limit.rlim_cur) - 1
                       : 65535;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) RaiseOSError(errno);
  TKVXUniqueFd reportRead(report[0]), reportWrite(report[1]);
  plan.Report = reportWrite.Get();

  const pid_t pid = ::fork();
  if (pid < 0) RaiseOSError(errno);
  if (pid == 0) RunSpawnChild(plan);
  // The parent must close its write end, or the read below would never see end-of-file after a
  // successful exec.
  reportWrite.Reset();
  if (const int childErrno = ReadSpawnReport(reportRead.Get())) {
    // Reaps the failed child before raising, so it does not stay a zombie.
    WaitForChildStatus(pid);
    RaiseOSError(childErrno);
  }
  return pid;
}

int ExitCodeOfStatus(int AStatus) {
  if (WIFEXITED(AStatus)) return WEXITSTATUS(AStatus);
  // For example, a child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(AStatus)) return 128 + WTERMSIG(AStatus);
  return AStatus;
}

int WaitForChildExit(pid_t APid) { return ExitCodeOfStatus(WaitForChildStatus(APid)); }

TKVXUniqueFd OpenProcessDescriptor(pid_t APid) {
  if (APid <= 0) return TKVXUniqueFd();
  // Debian 12's C library declares pidfd_open without C linkage: the system call itself.
  return TKVXUniqueFd(int(::syscall(SYS_pidfd_open, APid, 0)));
}

bool SignalProcessDescriptor(int APidFd, int ASignal) {
  return ::syscall(SYS_pidfd_send_signal, APidFd, ASignal, nullptr, 0) == 0;
}

bool WaitForProcessDescriptor(int APidFd, int ATimeoutMs) {
  pollfd fd{APidFd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&fd, 1, ATimeoutMs);
  } while (r < 0 && errno == EINTR);
  // Readable means the process ended, and a timeout gives 0, hence false. An interrupted poll
  // restarts with the full timeout.
  return r > 0;
}

void ReapChildWhenEnded(TKVXUniqueFd AProcess) {
  if (!AProcess) return;
  // The thread owns the descriptor alone and ends with the child; nothing joins it.
  std::thread([fd = AProcess.Release()] {
    siginfo_t info{};
    // waitid with P_PIDFD reaps the child; interrupted calls are retried.
    while (::waitid(P_PIDFD, id_t(fd), &info, WEXITED) < 0 && errno == EINTR) {
    }
    ::close(fd);
  }).detach();
}

}  // namespace kvx
