#pragma once
// The console sink and the process flags that govern it. Any thread.

#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/logging/KVXFilterLog.h"

namespace kvx {

bool ConsoleLogDisabled();
void SetConsoleLogDisabled(bool AValue);
bool ConsoleLogColors();
void SetConsoleLogColors(bool AValue);

// Start-up of the console: colours on; no usable standard output disables the sink; a terminal
// gets one empty line. Redirected output keeps colours, so escapes reach files and pipes.
void ConsoleLogSetup();

class TKVXLoggerToConsole : public TKVXFilterLog {
 public:
  // AOut: standard output unless a test or benchmark names another stream.
  explicit TKVXLoggerToConsole(std::FILE* AOut = nullptr);
  void Log(const TLogItem& AItem) override;

 private:
  std::mutex FLock;
  std::string FPending;  // lines not yet written, in order
  bool FWriting = false;
  std::FILE* FOut;
};

}  // namespace kvx
