// KVXClient: the desktop client.
#include <signal.h>

#include "client/KVXClientStart.h"

namespace {

// Before anything of the program runs, the shared libraries' own start included, a termination
// request waits (blocked) rather than ending the process the default way: the start lets it in
// once its handler is in place, and it becomes the orderly exit.
void BlockTerminationSignals(int, char**, char**) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const GBlockTerminationSignals)(
    int, char**, char**) = &BlockTerminationSignals;

}  // namespace

int main(int argc, char** argv) { kvx::RunClientProgram(argc, argv); }
