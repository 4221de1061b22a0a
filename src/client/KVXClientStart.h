#pragma once
// The client program from its first statement to its end: the initialization of the units in
// their fixed order, the bindings, the instance decision, the main loop and, in its first turn,
// the application context, the language, the user interface, the terminator and the receiver of
// other instances. Main thread.

#include <string>
#include <vector>

namespace kvx {

// Never returns to a caller that would run static destructors: every end of the program goes
// through the flushed logs and ends the process with its exit code.
[[noreturn]] void RunClientProgram(int argc, char** argv);

// The units' initialization, in order: paths, the log dispatcher with its sinks and the "/debug"
// switch, bug reports and the crash handler, the scheduler thread, the main-thread call managers,
// the invoke-registry hook and the password stores.
void InitializeClientUnits(const std::vector<std::string>& AArguments);

// "Varnel Communication Client 17.1.11": the title, a blank and the version without its build.
std::string ClientTitle();

}  // namespace kvx
