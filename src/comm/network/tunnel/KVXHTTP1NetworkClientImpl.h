#pragma once
// The network client of nlHTTP1: one HTTP/1.x tunnel per connection through a net client,
// outgoing messages cut into fragments and sent by priority, incoming fragments put together
// again (session 1). Connect blocks until the tunnel stands or fails. A 30000 ms timer reports
// a time-out while connecting; a 500 ms check reports a lost tunnel, every time, until
// Disconnect or Finalize.
// Connect, Disconnect, Finalize from the owner's thread (Finalize also while Connect runs on
// another: it returns at once, and the Connect ends early and reports nothing); Send from any;
// Receive on the tunnel's thread; the two timers on threads of their own. Callbacks come on
// those threads.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "comm/message/KVXMsgCat.h"
#include "comm/network/KVXNetworkClient.h"
#include "comm/network/tunnel/KVXCommTimer.h"
#include "comm/network/tunnel/KVXConnections.h"
#include "comm/network/tunnel/KVXNetClient.h"
#include "foundation/object/KVXFinalizable.h"

namespace kvx {

class TKVXHTTP1NetworkClient : public TKVXInterfacedObject,
                               public virtual IKVXNetworkClient,
                               public virtual IKVXMsgReceiver,
                               public virtual IKVXFinalizable {
 public:
  static constexpr uint32_t cConnectionProblemsMs = 30000;
  static constexpr uint32_t cCheckDisconnectMs = 500;
  static constexpr int cDefaultPort = 443;

  TKVXHTTP1NetworkClient();
  ~TKVXHTTP1NetworkClient() override;

  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>& AProxySettingsCache) override;
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) override;
  // Port: the bag's "port", else 443.
  void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
               const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) override;
  void Disconnect() override;
  void Send(TKVXBytes AData) override;
  void Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) override;
  void Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
            TKVXMsgPriority APriority) override;
  std::string GetNetworkLayerName() override { return "Https"; }
  void Receive(TKVXBytes AData) override;
  void Finalize() override;

  // TLS on or off whatever the port (tests); by default on for 443 and 10443.
  void SetSecurityOverride(std::optional<bool> AValue) { FSecurityOverride = AValue; }
  // The net client's tunnel is made with this stream length (tests).
  void SetMaxContentLength(int64_t AValue) { FMaxContentLength = AValue; }
  // Of a message put together from fragments; past it the connection is dropped.
  void SetMaxMessageSize(size_t AValue) { FMaxMessageSize = AValue; }

 private:
  void TearDown();
  void ConnectionProblems();
  void CheckDisconnect();
  // False once a fragment takes its message past FMaxMessageSize.
  bool FitsReassembly(const TKVXBytes& AData);
  TKVXPtr<IKVXNetworkClientCallback> Callback();

  std::recursive_mutex FLock;
  // The callback alone, so the tunnel's thread never waits for FLock (held while the tunnel
  // is torn down, which waits for that thread).
  std::mutex FCallbackLock;
  TKVXPtr<IKVXNetworkClientCallback> FClientCallback;
  TKVXPtr<IKVXMsgCat> FMsgCat;
  TKVXPtr<IKVXClientConnection> FClientConnection;
  std::unique_ptr<TKVXNetClient> FNetClient;
  TKVXPtr<IKVXProxySettingsCache> FProxySettingsCache;
  TKVXPtr<IKVXNetworkMonitor> FNetworkMonitor;
  std::optional<bool> FSecurityOverride;
  int64_t FMaxContentLength = TKVXHTTPTunnelClientMgr::cMaxContentLength;
  std::atomic<bool> FFinalized{false};
  // The net client whose Connect is running (FLock held through it), for Finalize to cut short.
  std::mutex FConnectingLock;
  TKVXNetClient* FConnectingNetClient = nullptr;
  size_t FMaxMessageSize = CDefaultMaxReassemblySize;
  // The tunnel's thread alone: the bytes of the message being put together, high and normal.
  size_t FAssembling[2] = {0, 0};
  std::atomic<bool> FOverlong{false};  // a message passed FMaxMessageSize: the connection is lost
  bool FConnecting = false;            // under FLock: the time-out may be reported
  bool FChecking = false;              // under FLock: the disconnect check may report
  std::unique_ptr<TKVXCommTimer> FTimerConnectionProblems;
  std::unique_ptr<TKVXCommTimer> FTimerCheckDisconnect;
};

// Registers the nlHTTP1 creator.
void RegisterHTTP1NetworkClient();

}  // namespace kvx
