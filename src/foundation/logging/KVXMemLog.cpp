#include "foundation/logging/KVXMemLog.h"

namespace kvx {
namespace {

// The registration is guarded so that a reader never sees a ring that is being destroyed.
std::mutex GRegistrationLock;
TKVXMemLog* GInMemoryLog = nullptr;

std::string Join(const std::deque<std::string>& lines) {
  size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  std::string s;
  s.reserve(size);
  for (const auto& l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

}  // namespace

TKVXMemLog::TKVXMemLog() {
  std::lock_guard lock(GRegistrationLock);
  GInMemoryLog = this;
}

TKVXMemLog::~TKVXMemLog() {
  std::lock_guard lock(GRegistrationLock);
  if (GInMemoryLog == this) GInMemoryLog = nullptr;
}

void TKVXMemLog::Log(const TLogItem& AItem) {
  if (!Passes(AItem)) return;
  std::string line = AItem.ToString(false);  // formatted outside the lock
  std::lock_guard lock(FLock);
  if (FLines.size() >= MaxLines) FLines.pop_front();
  FLines.push_back(std::move(line));
}

std::string TKVXMemLog::Text() {
  std::lock_guard lock(FLock);
  return Join(FLines);
}

size_t TKVXMemLog::Count() {
  std::lock_guard lock(FLock);
  return FLines.size();
}

bool TKVXMemLog::TryText(std::string& AText) {
  std::unique_lock lock(FLock, std::try_to_lock);
  if (!lock) return false;
  AText = Join(FLines);
  return true;
}

std::string GetInMemoryLogs() {
  std::lock_guard lock(GRegistrationLock);
  return GInMemoryLog ? GInMemoryLog->Text() : std::string();
}

// For the crash handler only: never waits on a lock.
bool TryGetInMemoryLogs(std::string& AText) {
  std::unique_lock lock(GRegistrationLock, std::try_to_lock);
  if (!lock) return false;
  if (!GInMemoryLog) {
    AText.clear();
    return true;
  }
  return GInMemoryLog->TryText(AText);
}

}  // namespace kvx
