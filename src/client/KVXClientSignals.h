#pragma once
// SIGTERM and SIGINT as requests for the orderly exit: the handler only writes to a pipe, a
// watcher thread hands the request to the main loop. A second signal of the same kind, while the
// first is handled, ends the process the default way.

#include <functional>

namespace kvx {

// Main thread, once. AOnSignal runs on the main thread with the signal number. Both signals are
// unblocked on the calling thread at the end: the program blocks them before its first
// instruction, so one that came before is handled now. Threads started before keep them blocked.
void InstallTerminationSignals(std::function<void(int ASignal)> AOnSignal);

}  // namespace kvx
