#pragma once
// Pieces of the HTTP/1.x tunnel tests: numbered messages that show order and loss, a message
// receiver that collects what the tunnel delivers (on its receive thread) and waits for a count,
// and the sending and counting of a run across replacements.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/network/KVXNetworkClient.h"
#include "comm/network/tunnel/KVXHTTPTunnelClient.h"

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

// Sends each message in turn, doing the sender thread's part: a message cut by a replacement is
// finished first. False when the tunnel refused one.
inline bool SendEachThroughTheTunnel(TKVXHTTPTunnelClientMgr& ATunnel,
                                     const std::vector<TKVXBytes>& AMessages) {
  bool accepted = true;
  for (const TKVXBytes& m : AMessages) {
    accepted = ATunnel.Send(m) >= 0 && accepted;
    while (ATunnel.ChunkSender().HasPendingMessage()) ATunnel.ChunkSender().SendPendingMessage();
  }
  return accepted;
}

// The replacements each side of the tunnel logged.
struct TTunnelReconnects {
  size_t Send = 0;
  size_t Receive = 0;
};
inline TTunnelReconnects CountTunnelReconnects(const std::vector<std::string>& ALogLines) {
  TTunnelReconnects counted;
  for (const std::string& line : ALogLines) {
    counted.Send += line == "I Client SEND: Reconnected";
    counted.Receive += line == "I Client RECV: Reconnected";
  }
  return counted;
}

}  // namespace kvx::test
