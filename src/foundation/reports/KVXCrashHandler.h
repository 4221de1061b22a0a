#pragma once
// The crash handler: a fatal signal (segmentation fault, bus error, arithmetic error, illegal
// instruction, abort) writes a crash report with the stack, then the process dies of the signal.
// A watchdog (an alarm) ends the process of that signal all the same should the report hang in
// one of its steps that are not safe in a signal handler. Install and uninstall from the main
// thread; the handler runs on the crashing thread.

#include <string>

namespace kvx {

// The report goes to <folder>/<YYYY-MM-DD_hh-nn-ss>_VarnelCrashReport_<pid>.txt, named now, apart
// from the bug report of the same second; a file of that name is added to, never replaced.
// AFolder empty: the reports folder. Returns the report's path.
std::string InstallCrashHandler(const std::string& AFolder = {}, unsigned AWatchdogSeconds = 10);
void UninstallCrashHandler();

}  // namespace kvx
