/*
 * Owns one tunnel manager and the network sender that writes into it. Connect builds and publishes
 * the manager, sets its TLS mode and callbacks, connects it, then creates and starts the sender
 * over it; Disconnect takes them down in reverse order. FTunnelLock guards only the moments when
 * the manager pointer is published or taken back, so an Abort from another thread either reaches
 * the manager or sets FAborted before the manager is published.
 */
#include "comm/network/tunnel/KVXNetClient.h"

#include "comm/KVXNetworkMonitor.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXNetClient::TKVXNetClient(const std::string& ACertificatePath,
                             TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache)
    : FCertificatePath(ACertificatePath), FProxySettingsCache(std::move(AProxySettingsCache)) {}

TKVXNetClient::~TKVXNetClient() { Disconnect(); }

TIdThreadPtr<TKVXHTTPTunnelClientMgr> TKVXNetClient::NewHTTPTunnelClient() {
  return NewIdThread<TKVXHTTPTunnelClientMgr>(true, FProxySettingsCache);
}

bool TKVXNetClient::Connect(const std::string& ANickName, const TKVXServer& AServer,
                            const TKVXPtr<IKVXMsgReceiver>& AMsgReceiver,
                            const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor,
                            const std::string& AOSVersion, const std::string& AMeetingID) {
  KVX_ASSERT(!ANickName.empty(), "a");
  KVX_ASSERT(!AServer.GetAddress().empty(), "b");
  KVX_ASSERT(ANetworkMonitor, "m");
  KVX_ASSERT(AMsgReceiver, "r");
  KVX_ASSERT(!FHTTPTunnelClient, "one tunnel");
  TIdThreadPtr<TKVXHTTPTunnelClientMgr> created = NewHTTPTunnelClient();
  TKVXHTTPTunnelClientMgr& tunnel = *created;
  {
    std::lock_guard lock(FTunnelLock);
    if (FAborted) return false;
    FHTTPTunnelClient = std::move(created);
  }
  tunnel.SetMaxContentLength(FMaxContentLength);
  const int port = AServer.GetTCPPort();
  // Without an override, TLS follows the port: 443 gives true, 8080 gives false.
  tunnel.SetSecurity(FSecurityOverride.value_or(port == 443 || port == 10443), FCertificatePath);
  // FNetworkSender is null until the tunnel has connected, so the callback checks it.
  tunnel.FOnWaitForANewSendConnection = [this](bool AValue) {
    if (FNetworkSender) FNetworkSender->SetWaitForANewConnection(AValue);
  };
  tunnel.FOnDisconnect = [this] { FConnected = false; };
  tunnel.SetMsgReceiver(AMsgReceiver);
  // On failure the manager stays published, so Disconnect must run before another Connect can pass
  // the one-tunnel assertion.
  if (!tunnel.Connect(ANickName, AServer, AOSVersion, AMeetingID)) return false;
  FConnected = true;
  FNetworkSender = NewNetworkSenderClientFactory()->CreateNetworkSender(&tunnel);
  FNetworkSender->SetNetworkMonitor(ANetworkMonitor);
  FNetworkSender->Start();
  return true;
}

void TKVXNetClient::Disconnect() {
  // Stopping sends comes first; the sender thread is then joined before the tunnel it writes to is
  // disconnected.
  if (FHTTPTunnelClient) FHTTPTunnelClient->StopSending();
  if (FNetworkSender) {
    FNetworkSender->TerminateAndWaitFor();
    if (const auto finalizable = Supports<IKVXFinalizable>(FNetworkSender)) finalizable->Finalize();
    FNetworkSender = nullptr;
  }
  if (FHTTPTunnelClient) {
    FHTTPTunnelClient->Disconnect();
    TIdThreadPtr<TKVXHTTPTunnelClientMgr> tunnel;
    {
      std::lock_guard lock(FTunnelLock);
      // The manager is taken out under the lock so Abort cannot reach it while it is destroyed.
      // The reset outside the lock runs its destructor, which joins its thread.
      tunnel = std::move(FHTTPTunnelClient);
    }
    tunnel.reset();
  }
  FConnected = false;
}

void TKVXNetClient::Abort() {
  std::lock_guard lock(FTunnelLock);
  FAborted = true;
  if (FHTTPTunnelClient) FHTTPTunnelClient->Abort();
}

bool TKVXNetClient::GetConnected() {
  return FHTTPTunnelClient && FConnected && FHTTPTunnelClient->GetConnected();
}

bool TKVXNetClient::IsSendQueueEmpty() {
  return !FNetworkSender || FNetworkSender->IsSendQueueEmpty();
}

void TKVXNetClient::Send(TNetworkProtocol, TKVXBytes AMsg, TKVXMsgPriority APriority) {
  // The protocol argument is ignored, and every message is sent as TCP.
  if (FNetworkSender) FNetworkSender->Send(std::move(AMsg), TNetworkProtocol::npTCP, APriority);
}

}  // namespace kvx
