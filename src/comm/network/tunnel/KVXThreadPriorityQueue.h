#pragma once
// Three FIFO queues, one per priority, under one lock; the highest non-empty one comes first.
// Any thread. The queue owns its items.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

enum class TKVXQueuePriority : uint8_t { qpNormal = 0, qpHigh = 1, qpSuperHigh = 2 };

template <class T>
class TKVXThreadPriorityQueue {
 public:
  void Push(std::unique_ptr<T> AItem, TKVXQueuePriority APriority) {
    KVX_ASSERT(AItem != nullptr, "i");
    KVX_ASSERT(APriority <= TKVXQueuePriority::qpSuperHigh, "p");
    std::lock_guard lock(FLock);
    Queue(APriority).push_back(std::move(AItem));
  }
  // The head of the highest non-empty queue, left in place; nullptr when all are empty.
  T* First() {
    std::lock_guard lock(FLock);
    for (size_t p = FQueues.size(); p-- > 0;)
      if (!FQueues[p].empty()) return FQueues[p].front().get();
    return nullptr;
  }
  std::unique_ptr<T> Pop() {
    std::lock_guard lock(FLock);
    for (size_t p = FQueues.size(); p-- > 0;)
      if (!FQueues[p].empty()) {
        std::unique_ptr<T> item = std::move(FQueues[p].front());
        FQueues[p].pop_front();
        return item;
      }
    return nullptr;
  }
  // Takes AItem out of whichever queue holds it; nullptr when none does.
  std::unique_ptr<T> Remove(const T* AItem) {
    std::lock_guard lock(FLock);
    for (auto& queue : FQueues)
      for (auto it = queue.begin(); it != queue.end(); ++it)
        if (it->get() == AItem) {
          std::unique_ptr<T> item = std::move(*it);
          queue.erase(it);
          return item;
        }
    return nullptr;
  }
  bool IsEmpty() {
    std::lock_guard lock(FLock);
    return FQueues[0].empty() && FQueues[1].empty() && FQueues[2].empty();
  }
  void Clear() {
    std::lock_guard lock(FLock);
    for (auto& queue : FQueues) queue.clear();
  }
  // "NbMsgInQueue SH H N: " and the three counts, each followed by a blank.
  std::string Status() {
    std::lock_guard lock(FLock);
    return "NbMsgInQueue SH H N: " + std::to_string(Queue(TKVXQueuePriority::qpSuperHigh).size()) +
           " " + std::to_string(Queue(TKVXQueuePriority::qpHigh).size()) + " " +
           std::to_string(Queue(TKVXQueuePriority::qpNormal).size()) + " ";
  }

 private:
  std::deque<std::unique_ptr<T>>& Queue(TKVXQueuePriority APriority) {
    return FQueues[static_cast<size_t>(APriority)];
  }

  std::mutex FLock;
  std::array<std::deque<std::unique_ptr<T>>, 3> FQueues;
};

}  // namespace kvx
