#include "foundation/logging/KVXLoggerToConsole.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace kvx {
namespace {

std::atomic<bool> GConsoleLogDisabled{false};
std::atomic<bool> GConsoleLogColors{true};

}  // namespace

bool ConsoleLogDisabled() { return GConsoleLogDisabled.load(std::memory_order_relaxed); }
void SetConsoleLogDisabled(bool AValue) { GConsoleLogDisabled.store(AValue); }
bool ConsoleLogColors() { return GConsoleLogColors.load(std::memory_order_relaxed); }
void SetConsoleLogColors(bool AValue) { GConsoleLogColors.store(AValue); }

void ConsoleLogSetup() {
  SetConsoleLogColors(true);
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    SetConsoleLogDisabled(true);
    return;
  }
  if (::isatty(STDOUT_FILENO)) {
    std::fputs("\n", stdout);
    std::fflush(stdout);
  }
}

TKVXLoggerToConsole::TKVXLoggerToConsole(std::FILE* AOut) : FOut(AOut ? AOut : stdout) {}

void TKVXLoggerToConsole::Log(const TLogItem& AItem) {
  if (ConsoleLogDisabled() || !Passes(AItem)) return;
  std::string line = AItem.ToString(ConsoleLogColors());  // formatted outside any lock
  line += '\n';
  {
    std::lock_guard lock(FLock);
    FPending += line;
    if (FWriting) return;  // the thread that is writing takes this line along, in order
    FWriting = true;
  }
  // Lines that arrive while one thread writes are combined into its next write, so logging
  // threads do not queue up behind each other's output.
  std::string chunk;
  for (;;) {
    {
      std::lock_guard lock(FLock);
      chunk.clear();
      chunk.swap(FPending);
      if (chunk.empty()) {
        FWriting = false;
        return;
      }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), FOut);
    std::fflush(FOut);
  }
}

}  // namespace kvx
