#pragma once
// Pieces of the HTTP/1.x tunnel tests: numbered messages that show order and loss, and a
// message receiver that collects what the tunnel delivers (on its receive thread) and waits for
// a count.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "comm/network/KVXNetworkClient.h"

namespace kvx::test {

// Message ANumber of ASize bytes: the number in its first four bytes, then a pattern.
inline TKVXBytes Numbered(uint32_t ANumber, size_t ASize) {
  TKVXBytes m(ASize);
  for (size_t i = 0; i < ASize; ++i) m[i] = uint8_t(ANumber * 31 + i);
  for (int i = 0; i < 4 && i < int(ASize); ++i) m[i] = uint8_t(ANumber >> (8 * i));
  return m;
}

class TCollectingReceiver : public TKVXInterfacedObject, public virtual IKVXMsgReceiver {
 public:
  void Receive(TKVXBytes AData) override {
    std::lock_guard lock(FLock);
    FMessages.push_back(std::move(AData));
    FChanged.notify_all();
  }
  // The messages once there are ACount, or what came within the generous wait.
  std::vector<TKVXBytes> WaitFor(size_t ACount) {
    std::unique_lock lock(FLock);
    FChanged.wait_for(lock, std::chrono::seconds(60), [&] { return FMessages.size() >= ACount; });
    return FMessages;
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TKVXBytes> FMessages;
};

}  // namespace kvx::test
