#include "client/KVXClientSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

int GSignalPipe[2] = {-1, -1};

void OnTerminationSignal(int ASignal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(ASignal);
  (void)!::write(GSignalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void InstallTerminationSignals(std::function<void(int ASignal)> AOnSignal) {
  if (GSignalPipe[0] >= 0) return;
  if (::pipe2(GSignalPipe, O_CLOEXEC) != 0) {
    UtilsLogError(nullptr, "%s", "No termination signal handling: cannot make its pipe");
    return;
  }
  std::thread([AOnSignal = std::move(AOnSignal)] {
    for (;;) {
      unsigned char byte = 0;
      const ssize_t n = ::read(GSignalPipe[0], &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      const int signal = byte;
      QueueInMainThread([AOnSignal, signal] { AOnSignal(signal); });
    }
  }).detach();

  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // The handler is taken away once it ran: a second signal ends a hung exit.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // The program blocks both before anything of it runs; one that came meanwhile arrives now.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

}  // namespace kvx
