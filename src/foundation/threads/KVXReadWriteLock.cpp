/*
 * One mutex and one condition variable guard the writer id, the write depth, the waiting-writer
 * count, the total read holds and the per-thread read holds. Each unlock that can let another
 * thread in wakes every waiter to recheck its own condition.
 */
#include "foundation/threads/KVXReadWriteLock.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

// Linear search. The returned pointer is valid only under FMutex and until FReaders changes.
int* TKVXReadWriteLock::FindReader(std::thread::id AThread) {
  for (auto& r : FReaders)
    if (r.first == AThread) return &r.second;
  return nullptr;
}

void TKVXReadWriteLock::ReadLock() {
  const auto me = std::this_thread::get_id();
  std::unique_lock lock(FMutex);
  if (int* held = FindReader(me)) {
    ++*held;  // a thread that reads is never made to wait for a writer: that would deadlock
  } else {
    // A thread holding the write lock reads without waiting. Other new readers wait while any
    // writer holds or waits, which gives writers their preference.
    if (FWriter != me)
      FChanged.wait(lock, [&] { return FWriter == std::thread::id() && FWaitingWriters == 0; });
    FReaders.emplace_back(me, 1);
  }
  ++FReadCount;
}

void TKVXReadWriteLock::ReadUnlock() {
  const auto me = std::this_thread::get_id();
  std::lock_guard lock(FMutex);
  auto it = FReaders.begin();
  while (it != FReaders.end() && it->first != me) ++it;
  KVX_ASSERT(it != FReaders.end(), "rw read unlock");
  if (--it->second == 0) {
    *it = FReaders.back();
    FReaders.pop_back();
  }
  // Waking only at zero total holds is enough, since only then can a waiting writer pass.
  if (--FReadCount == 0) FChanged.notify_all();
}

void TKVXReadWriteLock::WriteLock() {
  const auto me = std::this_thread::get_id();
  std::unique_lock lock(FMutex);
  if (FWriter == me) {
    ++FWriteDepth;
    return;
  }
  if (FindReader(me)) {
    lock.unlock();
    KVX_ASSERT(false, "rw upgrade");
  }
  ++FWaitingWriters;
  // Waits until no thread writes and no read hold of any thread remains.
  FChanged.wait(lock, [&] { return FWriter == std::thread::id() && FReadCount == 0; });
  --FWaitingWriters;
  FWriter = me;
  FWriteDepth = 1;
}

void TKVXReadWriteLock::WriteUnlock() {
  std::lock_guard lock(FMutex);
  KVX_ASSERT(FWriter == std::this_thread::get_id(), "rw write unlock");
  // Only the outermost WriteUnlock frees the lock; nested WriteLock calls only raised the depth.
  if (--FWriteDepth == 0) {
    FWriter = std::thread::id();
    FChanged.notify_all();
  }
}

}  // namespace kvx
