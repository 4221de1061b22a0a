#pragma once
// The sender thread: high-priority fragments first, normal ones paced by the measured upload
// (one fiftieth of its maximum per 20 ms window), nothing while a new connection is awaited,
// and a half-written message finished before the next fragment starts.
// Send, SetWaitForANewConnection and HandleQoSResults from any thread; the thread alone
// removes fragments.

#include <atomic>
#include <memory>
#include <mutex>

#include "comm/KVXNetworkMonitor.h"
#include "comm/message/KVXMsgCommon.h"
#include "comm/message/KVXMsgSplitter.h"
#include "comm/network/tunnel/KVXThreadPriorityQueue.h"
#include "foundation/object/KVXQoSAware.h"
#include "foundation/threads/KVXThreadObjects.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

struct TKVXNetworkMessageToSend {
  TKVXBytes Message;  // one fragment
  TNetworkProtocol Protocol = TNetworkProtocol::npTCP;
  TKVXQueuePriority Priority = TKVXQueuePriority::qpNormal;
};

class TKVXNetworkSenderThread;

// Forwards the QoS manager's results to its thread.
class TKVXNetworkSenderThreadQOSAware : public TKVXInterfacedObject, public virtual IKVXQoSAware {
 public:
  explicit TKVXNetworkSenderThreadQOSAware(TKVXNetworkSenderThread* AOwner) : FOwner(AOwner) {}
  void HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                        const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                        int32_t ACurrentDownload) override;

 private:
  TKVXNetworkSenderThread* FOwner;
};

class TKVXNetworkSenderThread : public TKVXThreadBase {
 public:
  static constexpr uint32_t cMitigateWindowMs = 20;

  // Created suspended; AClock nullptr: the system clock.
  explicit TKVXNetworkSenderThread(TKVXPtr<IKVXClock> AClock = nullptr);
  ~TKVXNetworkSenderThread() override;

  void Send(const TKVXBytes& AMsg, TNetworkProtocol AProtocol, TKVXMsgPriority APriority);
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor);
  bool GetWaitForANewConnection();
  void SetWaitForANewConnection(bool AValue);
  bool IsSendQueueEmpty() { return FSendQueue.IsEmpty(); }
  std::string QueueStatus() { return FSendQueue.Status(); }
  // Leaves the monitor's QoS listener list.
  void Finalize();
  void HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload);
  uint32_t GetMitigateMaxUpload() const { return FMitigateMaxUpload.load(); }
  void Terminate() override;

 protected:
  virtual bool SendTCP(const TKVXNetworkMessageToSend& AMsg) = 0;
  virtual bool SendUDP(const TKVXNetworkMessageToSend& AMsg) = 0;
  // Writes the rest of a message left half-written; true when there was one.
  virtual bool FlushPendingOutput() { return false; }

  void ExecuteStep() override;
  // One pass over the queue (what a step does after its wait).
  void SendQueued();

  std::recursive_mutex FMonitorLock;  // the monitor, the wait flag, each write to the tunnel

 private:
  TKVXThreadPriorityQueue<TKVXNetworkMessageToSend> FSendQueue;
  TKVXMsgSplitter FMsgSplitter;
  std::mutex FSendLock;
  TKVXPtr<IKVXEvent> FEvent;
  TKVXPtr<IKVXClock> FClock;
  TKVXPtr<IKVXNetworkMonitor> FNetworkMonitor;
  TKVXPtr<IKVXQoSAware> FNetworkSenderThreadQOSAware;
  bool FWaitForANewConnection = false;
  std::atomic<uint32_t> FMitigateMaxUpload{0xFFFFFFFFu};  // unlimited until a QoS result
  uint32_t FMitigateSent = 0;
  uint32_t FMitigateTimeMS = 0;
  uint32_t FNextWaitMs = KVX_INFINITE;  // the window's end when paced
};

}  // namespace kvx
