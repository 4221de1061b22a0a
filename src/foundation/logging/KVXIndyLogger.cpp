/*
 * Holds the process-wide hooks used for HTTP download logging and timing. The logger is made
 * lazily under a mutex. The chronometer factory is an atomic function pointer that falls back to
 * the built-in wall-clock timer.
 */
#include "foundation/logging/KVXIndyLogger.h"

#include <atomic>
#include <mutex>

namespace kvx {
namespace {

std::mutex GIndyLogLock;
TKVXPtr<KVXIndyLogger> GLogger;
std::atomic<TKVXIdChronometerFactory> GFactory{nullptr};

}  // namespace

TKVXPtr<KVXIndyLogger> GlobalIndyLogger() {
  std::lock_guard lock(GIndyLogLock);
  if (!GLogger) GLogger = MakeKVX<TKVXIndyLogger>();
  return GLogger;
}

void SetGlobalIndyLogger(TKVXPtr<KVXIndyLogger> ALogger) {
  std::lock_guard lock(GIndyLogLock);
  // Passing nullptr installs a new discarding logger rather than leaving the slot empty.
  GLogger = ALogger ? std::move(ALogger) : TKVXPtr<KVXIndyLogger>(MakeKVX<TKVXIndyLogger>());
}

void SetIdChronometerFactory(TKVXIdChronometerFactory AFactory) { GFactory.store(AFactory); }

TKVXPtr<KVXIdChronometer> NewIdChronometer() {
  if (auto f = GFactory.load()) return f();
  return MakeKVX<TKVXIdChronometer>();
}

}  // namespace kvx
