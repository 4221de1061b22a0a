#pragma once
// A first-in-first-out queue whose Take blocks until an element is there. Any thread.

#include <cstddef>
#include <deque>
#include <mutex>
#include <semaphore>

namespace kvx {

template <class T>
class TKVXBlockingQueue {
 public:
  void Put(T Element) {
    {
      std::lock_guard lock(FLock);
      FQueue.push_back(std::move(Element));
    }
    FSemaphore.release();
  }
  T Take() {
    FSemaphore.acquire();
    std::lock_guard lock(FLock);
    T e = std::move(FQueue.front());
    FQueue.pop_front();
    return e;
  }
  size_t Count() {
    std::lock_guard lock(FLock);
    return FQueue.size();
  }

 private:
  std::mutex FLock;
  std::deque<T> FQueue;
  std::counting_semaphore<2147483647> FSemaphore{0};
};

}  // namespace kvx
