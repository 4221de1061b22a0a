#pragma once
// The network client of nlAuto: QUIC first, the HTTP/1.x tunnel when the QUIC attempt fails,
// then every operation goes to the one that connected. Driven like any network client; the
// inner clients call back on their own threads. The fallback Connect, which blocks through the
// tunnel's exchanges, runs on a thread of its own ("HTTP1 fallback"), so that the QUIC client's
// failure report returns at once and Finalize never waits for it.

#include <mutex>
#include <thread>

#include "comm/network/KVXNetworkClient.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/object/KVXFinalizable.h"

namespace kvx {

class TKVXAutoNetworkClient : public TKVXInterfacedObject,
                              public virtual IKVXNetworkClient,
                              public virtual IKVXNetworkClientCallback,
                              public virtual IKVXFinalizable {
 public:
  // Both clients are required ("naqnc").
  TKVXAutoNetworkClient(TKVXPtr<IKVXNetworkClient> AQuicNetworkClient,
                        TKVXPtr<IKVXNetworkClient> AHtt1NetworkClient);

  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>& AProxySettingsCache) override;
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) override;
  // Returns at once: the QUIC side connects, the HTTP/1.x side after a QUIC failure.
  void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
               const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) override;
  // These go to the selected client; nothing is done (sends are dropped) before one connected
  // or delivered a packet.
  void Disconnect() override;
  void Send(TKVXBytes AData) override;
  void Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) override;
  void Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
            TKVXMsgPriority APriority) override;
  std::string GetNetworkLayerName() override;  // empty before a selection

  // From the inner clients.
  void Connected() override;
  void ConnectionFail(TKVXConnectionError AConnectionError, const std::string& AErrorMsg) override;
  void Disconnected() override;
  void Receive(TKVXBytes AData) override;

  // Finalizes both inner clients (a fallback connecting is cut short), then drops the owner's
  // callback. Returns at once.
  void Finalize() override;
  ~TKVXAutoNetworkClient() override;

 private:
  void StartFallback(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams);

  TKVXPtr<IKVXNetworkClient> Selected();
  TKVXPtr<IKVXNetworkClientCallback> Callback();

  const TKVXPtr<IKVXNetworkClient> FQuicNetworkClient;
  const TKVXPtr<IKVXNetworkClient> FHtt1NetworkClient;
  // The fields change in Connect and in the inner clients' events, read by sending threads.
  std::mutex FLock;
  TKVXPtr<IKVXNetworkClient> FSelectedNetworkClient;
  TKVXPtr<IKVXNetworkClientCallback> FClientCallback;
  std::string FAddress;
  TKVXPtr<IKVXProperties> FParams;
  bool FQuicAttempt = false;
  bool FFinalized = false;
  std::thread FFallback;  // holds a reference to this client while it runs
};

// Registers the nlAuto creator: a factory's nlQuic and nlHTTP1 clients in a new automatic client.
void RegisterAutoNetworkClient();

}  // namespace kvx
