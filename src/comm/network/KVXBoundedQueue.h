#pragma once
// A first-in first-out queue of at most a given depth that can be shut down: Push waits while it
// is full, Pop while it is empty, and Shutdown wakes both for good. Any thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace kvx {

template <class T>
class TKVXBoundedQueue {
 public:
  explicit TKVXBoundedQueue(size_t ADepth) : FDepth(ADepth) {}

  // False (and AItem dropped) once the queue is shut down, also while waiting for room.
  bool Push(T AItem) {
    std::unique_lock lock(FLock);
    FNotFull.wait(lock, [&] { return FShutDown || FItems.size() < FDepth; });
    if (FShutDown) return false;
    FItems.push_back(std::move(AItem));
    FNotEmpty.notify_one();
    return true;
  }

  // Nothing once the queue is shut down, whatever is still in it.
  std::optional<T> Pop() {
    std::unique_lock lock(FLock);
    FNotEmpty.wait(lock, [&] { return FShutDown || !FItems.empty(); });
    if (FShutDown) return std::nullopt;
    std::optional<T> item(std::move(FItems.front()));
    FItems.pop_front();
    FNotFull.notify_one();
    return item;
  }

  void Shutdown() {
    std::deque<T> dropped;  // released outside the lock
    {
      std::lock_guard lock(FLock);
      FShutDown = true;
      dropped.swap(FItems);
    }
    FNotFull.notify_all();
    FNotEmpty.notify_all();
  }

  size_t Count() {
    std::lock_guard lock(FLock);
    return FItems.size();
  }

 private:
  const size_t FDepth;
  std::mutex FLock;
  std::condition_variable FNotFull;
  std::condition_variable FNotEmpty;
  std::deque<T> FItems;
  bool FShutDown = false;
};

}  // namespace kvx
