#pragma once
// The crash handler: a fatal signal (segmentation fault, bus error, arithmetic error, illegal
// instruction, abort) writes a bug report with the stack, then the process dies of the signal.
// Install and uninstall from the main thread; the handler runs on the crashing thread.

#include <string>

namespace kvx {

// The report goes to <folder>/<YYYY-MM-DD_hh-nn-ss>_VarnelBugReport.txt, named now; AFolder
// empty: the reports folder. Returns the report's path.
std::string InstallCrashHandler(const std::string& AFolder = {});
void UninstallCrashHandler();

}  // namespace kvx
