#pragma once
// A re-entrant multi-reader/single-writer lock. Many readers or one writer; a reader may read
// again, a writer may write or read again; each release matches one take. Taking the write lock
// while holding only the read lock would wait forever and is an assertion ("rw upgrade").
// Writers are preferred over new readers, but never over a thread that already reads.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kvx {

class TKVXReadWriteLock {
 public:
  TKVXReadWriteLock() = default;
  TKVXReadWriteLock(const TKVXReadWriteLock&) = delete;
  TKVXReadWriteLock& operator=(const TKVXReadWriteLock&) = delete;

  void ReadLock();
  void ReadUnlock();
  void WriteLock();
  void WriteUnlock();

 private:
  int* FindReader(std::thread::id AThread);

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::thread::id FWriter;  // default id: none
  int FWriteDepth = 0;
  int FWaitingWriters = 0;
  int FReadCount = 0;                                     // read holds of all threads
  std::vector<std::pair<std::thread::id, int>> FReaders;  // read holds per thread
};

// Scoped holds.
class TKVXReadGuard {
 public:
  explicit TKVXReadGuard(TKVXReadWriteLock& ALock) : FLock(ALock) { FLock.ReadLock(); }
  ~TKVXReadGuard() { FLock.ReadUnlock(); }
  TKVXReadGuard(const TKVXReadGuard&) = delete;
  TKVXReadGuard& operator=(const TKVXReadGuard&) = delete;

 private:
  TKVXReadWriteLock& FLock;
};

class TKVXWriteGuard {
 public:
  explicit TKVXWriteGuard(TKVXReadWriteLock& ALock) : FLock(ALock) { FLock.WriteLock(); }
  ~TKVXWriteGuard() { FLock.WriteUnlock(); }
  TKVXWriteGuard(const TKVXWriteGuard&) = delete;
  TKVXWriteGuard& operator=(const TKVXWriteGuard&) = delete;

 private:
  TKVXReadWriteLock& FLock;
};

}  // namespace kvx
