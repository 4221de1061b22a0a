#pragma once
// The sender thread over the HTTP/1.x tunnel, and the network sender that owns it.
// Threads as in KVXNetworkSenderThreadImpl.h.

#include "comm/network/tunnel/KVXNetworkSenderThread.h"
#include "comm/network/tunnel/KVXNetworkSenderThreadImpl.h"
#include "foundation/object/KVXFinalizable.h"

namespace kvx {

class TKVXNetworkSenderThreadClient : public TKVXNetworkSenderThread {
 public:
  // AHTTPTunnelClient is required and must outlive the thread.
  explicit TKVXNetworkSenderThreadClient(TKVXHTTPTunnelClientMgr* AHTTPTunnelClient,
                                         TKVXPtr<IKVXClock> AClock = nullptr);
  ~TKVXNetworkSenderThreadClient() override;

 protected:
  // Through the tunnel under the monitor lock. A write that failed inside a message leaves the
  // rest with the tunnel's chunk sender, which finishes it: the fragment counts as sent.
  bool SendTCP(const TKVXNetworkMessageToSend& AMsg) override;
  bool SendUDP(const TKVXNetworkMessageToSend& AMsg) override;
  bool FlushPendingOutput() override;

 private:
  TKVXHTTPTunnelClientMgr* FHTTPTunnelClient;
};

class TKVXNetworkSenderClient : public TKVXInterfacedObject,
                                public virtual IKVXNetworkSender,
                                public virtual IKVXFinalizable {
 public:
  explicit TKVXNetworkSenderClient(TIdThreadPtr<TKVXNetworkSenderThread> AThread);

  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) override {
    FThread->SetNetworkMonitor(ANetworkMonitor);
  }
  void Send(TKVXBytes AMsg, TNetworkProtocol AProtocol, TKVXMsgPriority APriority) override {
    FThread->Send(AMsg, AProtocol, APriority);
  }
  bool GetWaitForANewConnection() override { return FThread->GetWaitForANewConnection(); }
  void SetWaitForANewConnection(bool AValue) override { FThread->SetWaitForANewConnection(AValue); }
  bool IsSendQueueEmpty() override { return FThread->IsSendQueueEmpty(); }
  void Start() override { FThread->Start(); }
  void TerminateAndWaitFor() override { FThread->TerminateAndWaitFor(); }
  void Finalize() override { FThread->Finalize(); }

 private:
  TIdThreadPtr<TKVXNetworkSenderThread> FThread;
};

class TKVXNetworkSenderClientFactory : public TKVXInterfacedObject,
                                       public virtual IKVXNetworkSenderClientFactory {
 public:
  TKVXPtr<IKVXNetworkSender> CreateNetworkSender(
      TKVXHTTPTunnelClientMgr* AHTTPTunnelClient) override;
};

}  // namespace kvx
