#pragma once
// The network client of nlWebSocket: each message one binary WebSocket message, over a WebSocket
// manager without TLS and without proxy (as the server speaks it), its events on the
// connection's thread and its sends queued. Connect returns at once; every failure reaches the
// owner as Disconnected, once per connection. Connect, Disconnect and Finalize from the owner's
// thread; Send from any thread; events on the connection's thread.

#include <memory>

#include "comm/network/KVXNetworkClient.h"
#include "comm/network/websocket/KVXWebSocketManager.h"
#include "foundation/object/KVXFinalizable.h"

namespace kvx {

class TKVXWebSocketNetworkClient : public TKVXInterfacedObject,
                                   public virtual IKVXNetworkClient,
                                   public virtual IKVXFinalizable {
 public:
  static constexpr int CDefaultPort = 8443;

  TKVXWebSocketNetworkClient();
  // Over a given manager (tests); it is set up as above.
  explicit TKVXWebSocketNetworkClient(TKVXPtr<IKVXWebSocketManager> AWebSocketManager);
  ~TKVXWebSocketNetworkClient() override;

  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>&) override {}
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) override;
  // Port: the bag's "port", else 8443; the request "/?meetingid=..&nickname=..&login=..".
  void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
               const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) override;
  void Disconnect() override;
  // Reliability, priority and channel are ignored.
  void Send(TKVXBytes AData) override;
  void Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) override;
  void Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
            TKVXMsgPriority APriority) override;
  std::string GetNetworkLayerName() override { return "WebSocket"; }

  void Finalize() override;

  struct TEvents;

 private:
  const std::shared_ptr<TEvents> FEvents;
  const TKVXPtr<IKVXWebSocketManager> FWebSocketManager;
};

// "?meetingid=..&nickname=..&login=.." with the values encoded as in the connection query.
std::string BuildWebSocketQuery(const TKVXPtr<IKVXProperties>& AParams);

// Registers the nlWebSocket creator.
void RegisterWebSocketNetworkClient();

}  // namespace kvx
