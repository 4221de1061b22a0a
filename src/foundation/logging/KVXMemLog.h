#pragma once
// The in-memory ring of the last 512 log lines, which bug reports read. Any thread.

#include <deque>
#include <mutex>
#include <string>

#include "foundation/logging/KVXFilterLog.h"

namespace kvx {

class TKVXMemLog : public TKVXFilterLog {
 public:
  static constexpr size_t MaxLines = 512;

  // Registers itself as the process's in-memory log while it lives.
  TKVXMemLog();
  ~TKVXMemLog() override;

  void Log(const TLogItem& AItem) override;

  // The entries in order, each followed by CR LF.
  std::string Text();
  size_t Count();
  // Non-blocking read for the crash handler: false when the ring is busy.
  bool TryText(std::string& AText);

 private:
  std::mutex FLock;
  std::deque<std::string> FLines;
};

// GetInMemoryLogs for the crash handler: never waits on a lock; false when the ring is busy.
bool TryGetInMemoryLogs(std::string& AText);

}  // namespace kvx
