// One handle of the C interface: the thread-safe front of a connection. Callers on any thread
// check their requests here and queue them under FLock; the loop thread (nc_process_loop) takes
// the queue, runs the connection and reports back through the narrow engine-side section below.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "KVXQuicTls.h"
#include "varnel_quic.h"

namespace kvx::quic {

class TQuicConnection;

struct TQuicTimeouts {
  uint32_t HandshakeMs = 10000;
  uint32_t IdleMs = 30000;
  uint32_t KeepAliveMs = 10000;
};

struct TQuicCommand {
  enum class EKind : uint8_t { Open, Send, Close };
  EKind Kind;
  bool Reliable;
  uint8_t Priority;
  int64_t ChannelId;
  uint64_t Serial;             // tells a channel from an earlier one of the same id
  std::vector<uint8_t> Bytes;  // Send: length and message, or the unreliable header and message
};

// Queue limits: past them unreliable messages are dropped, reliable senders wait.
inline constexpr uint64_t KReliableQueueLimit = 8 * 1024 * 1024;
inline constexpr uint64_t KUnreliableQueueLimit = 1024 * 1024;

class TQuicClient {
 public:
  TQuicClient();
  ~TQuicClient();

  // The C interface, any thread.
  int32_t SetTimeouts(uint32_t AHandshakeMs, uint32_t AIdleMs, uint32_t AKeepAliveMs);
  int32_t Connect(const char* AHost, const char* APort, const nc_callback* ACallbacks, void* AUser);
  int32_t Run();
  int32_t Disconnect();
  int64_t OpenChannel(bool AReliable, uint8_t APriority, int64_t AWantedId);  // -1: any
  int32_t Send(int64_t AChannelId, const void* AData, size_t ALength);
  int32_t CloseChannel(int64_t AChannelId);
  int32_t PeerCertificate(uint32_t AIndex, const uint8_t** ADer, size_t* ALength);
  int32_t Wakeup();
  int32_t Stats(nc_stats* AStats);
  // The handle is gone: end the loop; no callback starts after this returns.
  void Destroy();

  // Engine side, loop thread.
  int WakeFd() const { return FWakeFd; }
  void DrainWake();
  bool TakeCommands(std::vector<TQuicCommand>& ACommands);  // false: none waiting
  bool DisconnectRequested() const { return FDisconnect.load(); }
  bool WakeupRequested() { return FWakeup.exchange(false); }
  bool Destroyed() const { return FDestroyed.load(); }
  // A channel the peer opens takes its id unless one of ours has it.
  bool AdmitPeerChannel(int64_t AChannelId, uint8_t APriority, uint64_t& ASerial);
  // The peer ended the channel (or it is gone): its id is free unless reused already.
  void ForgetChannel(int64_t AChannelId, uint64_t ASerial);
  // Bytes left the queues (sent, acknowledged or discarded).
  void Release(uint64_t AReliable, uint64_t AUnreliable);
  void PublishStats(const nc_stats& AStats);
  void SetChain(const TCertView* AChain, unsigned ACount);
  const nc_callback& Callbacks() const { return FCallbacks; }
  void* User() const { return FUser; }
  // Calls a user callback unless the handle is destroyed; false when it was not called.
  template <typename F>
  bool Report(F&& ACall) {
    std::unique_lock lock(FCallbackLock);
    if (FDestroyed.load()) return false;
    ACall();
    return true;
  }

 private:
  enum class EState { Created, Connecting, Running, Ended };
  struct TChannel {
    bool Reliable;
    uint8_t Priority;
    uint64_t Serial;
    uint64_t NextSeq;
  };

  void Enqueue(TQuicCommand&& ACommand);
  void Wake();
  bool OnLoopThread() const;

  std::mutex FLock;
  std::condition_variable FRoom;  // reliable senders wait here for queue room
  EState FState = EState::Created;
  TQuicTimeouts FTimeouts;
  nc_callback FCallbacks{};
  void* FUser = nullptr;
  std::unique_ptr<TQuicConnection> FConnection;
  std::unordered_map<int64_t, TChannel> FChannels;
  int64_t FNextAutoId = 0;  // even ids are the client's half
  uint64_t FNextSerial = 1;
  std::vector<TQuicCommand> FCommands;
  uint64_t FReliableQueued = 0;
  uint64_t FUnreliableQueued = 0;
  uint64_t FDropped = 0;
  nc_stats FStats{};
  std::thread::id FLoopThread;
  const TCertView* FChain = nullptr;
  unsigned FChainCount = 0;

  std::recursive_mutex FCallbackLock;
  std::atomic<bool> FDestroyed{false};
  std::atomic<bool> FDisconnect{false};
  std::atomic<bool> FWakeup{false};
  std::atomic<bool> FHasCommands{false};
  std::atomic<bool> FWakePending{false};
  int FWakeFd = -1;
};

}  // namespace kvx::quic
