#pragma once
// One HTTP/1.x tunnel paired with the network sender that writes to it. Connect, Disconnect
// from the owner's thread (the HTTP/1.x client, under its lock); Send and the queries from any.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "comm/network/tunnel/KVXHTTPTunnelClient.h"
#include "comm/network/tunnel/KVXNetworkSenderThread.h"

namespace kvx {

class IKVXNetworkMonitor;

class TKVXNetClient {
 public:
  TKVXNetClient(const std::string& ACertificatePath,
                TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache);
  virtual ~TKVXNetClient();
  TKVXNetClient(const TKVXNetClient&) = delete;
  TKVXNetClient& operator=(const TKVXNetClient&) = delete;

  // TLS unless told otherwise: on for the ports 443 and 10443.
  void SetSecurityOverride(std::optional<bool> AValue) { FSecurityOverride = AValue; }
  void SetMaxContentLength(int64_t AValue) { FMaxContentLength = AValue; }
  bool Connect(const std::string& ANickName, const TKVXServer& AServer,
               const TKVXPtr<IKVXMsgReceiver>& AMsgReceiver,
               const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor, const std::string& AOSVersion,
               const std::string& AMeetingID);
  void Disconnect();
  // Any thread: a Connect in progress returns at once with false (or raises), and no later
  // Connect starts; Disconnect still follows.
  void Abort();
  bool GetConnected();
  bool IsSendQueueEmpty();
  void Send(TNetworkProtocol AProtocol, TKVXBytes AMsg, TKVXMsgPriority APriority);

 protected:
  virtual TIdThreadPtr<TKVXHTTPTunnelClientMgr> NewHTTPTunnelClient();

 private:
  std::string FCertificatePath;
  TKVXPtr<IKVXProxySettingsCache> FProxySettingsCache;
  std::optional<bool> FSecurityOverride;
  int64_t FMaxContentLength = TKVXHTTPTunnelClientMgr::cMaxContentLength;
  // The tunnel pointer is changed under FTunnelLock, which Abort takes from other threads.
  std::mutex FTunnelLock;
  bool FAborted = false;
  TIdThreadPtr<TKVXHTTPTunnelClientMgr> FHTTPTunnelClient;
  TKVXPtr<IKVXNetworkSender> FNetworkSender;
  std::atomic<bool> FConnected{false};
};

}  // namespace kvx
