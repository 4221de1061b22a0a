/*
 * Binds the generic sender thread to an HTTP tunnel client. Each fragment the thread takes off its
 * queue is written through the tunnel's Send under the monitor lock, and a message the tunnel's
 * chunk sender holds half-written is flushed before any new fragment. The factory wraps a new
 * thread in TKVXNetworkSenderClient, which forwards every interface call to that thread.
 */
#include "comm/network/tunnel/KVXNetworkSenderThreadClient.h"

#include "comm/network/tunnel/KVXHTTPTunnelClient.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXNetworkSenderThreadClient::TKVXNetworkSenderThreadClient(
    TKVXHTTPTunnelClientMgr* AHTTPTunnelClient, TKVXPtr<IKVXClock> AClock)
    : TKVXNetworkSenderThread(std::move(AClock)), FHTTPTunnelClient(AHTTPTunnelClient) {
  KVX_ASSERT(FHTTPTunnelClient, "c");
}

TKVXNetworkSenderThreadClient::~TKVXNetworkSenderThreadClient() {
  // Stops the thread while this class's overrides still exist, so no step runs SendTCP or
  // FlushPendingOutput once the tunnel pointer is cleared.
  TerminateAndWaitFor();
  UtilsLogDebug(this, "%s", "TKVXNetworkSenderThreadClient.Destroy");
  FHTTPTunnelClient = nullptr;
}

bool TKVXNetworkSenderThreadClient::SendTCP(const TKVXNetworkMessageToSend& AMsg) {
  std::lock_guard lock(FMonitorLock);
  // A thread asked to stop writes nothing, and false keeps the fragment queued.
  if (Terminated()) return false;
  try {
    FHTTPTunnelClient->Send(AMsg.Message);
  } catch (const std::exception& e) {
    UtilsLogWarning(this, "%s.Run %s: %s", TKVXLogSelf(this).ClassName(), KVXClassName(typeid(e)),
                    e.what());
    // When the chunk sender holds nothing, false leaves the fragment at the head of the queue for
    // a later pass.
    return FHTTPTunnelClient->ChunkSender().HasPendingMessage();
  }
  // A stop requested during the write reports false, since Terminate does not take this lock.
  return !Terminated();
}

// UDP is not carried over this tunnel: nothing counts as sent.
bool TKVXNetworkSenderThreadClient::SendUDP(const TKVXNetworkMessageToSend&) {
  KVX_ASSERT(false, "udp");
  return false;
}

bool TKVXNetworkSenderThreadClient::FlushPendingOutput() {
  std::lock_guard lock(FMonitorLock);
  TKVXTCPMessageSender& sender = FHTTPTunnelClient->ChunkSender();
  // False lets SendQueued go on to the queue. True makes it end the pass and re-signal the event,
  // so flushing repeats before any new fragment.
  if (!sender.HasPendingMessage()) return false;
  sender.SendPendingMessage();
  return true;
}

TKVXNetworkSenderClient::TKVXNetworkSenderClient(TIdThreadPtr<TKVXNetworkSenderThread> AThread)
    : FThread(std::move(AThread)) {
  KVX_ASSERT(FThread != nullptr, "t");
}

TKVXPtr<IKVXNetworkSender> TKVXNetworkSenderClientFactory::CreateNetworkSender(
    TKVXHTTPTunnelClientMgr* AHTTPTunnelClient) {
  return MakeKVX<TKVXNetworkSenderClient>(
      NewIdThread<TKVXNetworkSenderThreadClient>(AHTTPTunnelClient));
}

TKVXPtr<IKVXNetworkSenderClientFactory> NewNetworkSenderClientFactory() {
  return MakeKVX<TKVXNetworkSenderClientFactory>();
}

}  // namespace kvx
