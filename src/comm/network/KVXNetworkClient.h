#pragma once
// The network client of a media connection, whatever its layer, and the callback it reports to.
// A client is driven by its owner from one thread at a time for Connect, Disconnect and
// Finalize; Send may come from several threads. Callbacks run on the layer's own threads.

#include <cstdint>
#include <string>

#include "comm/message/KVXMsgCommon.h"
#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXProperties;
class IKVXProxySettingsCache;
class IKVXNetworkMonitor;

enum TKVXNetworkLayer : uint8_t {
  nlAuto = 0,
  nlHTTP1 = 1,
  nlWebSocket = 2,
  nlQuic = 3,
  nlTCP = 4,
  nlMux = 5
};

enum TKVXConnectionError : uint8_t { ceTimeout = 0, ceRejected = 1, ceCertificate = 2 };

class IKVXMsgReceiver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E6469454-939E-4945-A233-EECDAD189C31}");
  virtual void Receive(TKVXBytes AData) = 0;
};

// Receive is the one of IKVXMsgReceiver.
class IKVXNetworkClientCallback : public virtual IKVXMsgReceiver {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0D5081CC-B88C-44D3-9671-6BAF463F6D5D}");
  virtual void Connected() = 0;
  virtual void ConnectionFail(TKVXConnectionError AConnectionError,
                              const std::string& AErrorMsg) = 0;
  virtual void Disconnected() = 0;
};

// Every client also implements IKVXFinalizable: Finalize drops the callback (wrappers finalize
// the wrapped clients), and no event reaches the old callback afterwards.
class IKVXNetworkClient : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{76C02197-E1B8-4750-85D5-928DDC679777}");
  virtual void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>& AProxySettingsCache) = 0;
  virtual void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) = 0;
  // AAddress: a host name or address, without port or scheme.
  virtual void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
                       const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) = 0;
  virtual void Disconnect() = 0;
  virtual void Send(TKVXBytes AData) = 0;
  virtual void Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) = 0;
  virtual void Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
                    TKVXMsgPriority APriority) = 0;
  virtual std::string GetNetworkLayerName() = 0;
};

}  // namespace kvx
