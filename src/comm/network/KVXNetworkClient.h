#pragma once
// The network client of a media connection, whatever its layer, and the callback it reports to;
// the table of creators per layer, the factory over it, and what the layers share: the
// connection query, the launch parameters as a bag and the texts of each layer.
// A client is driven by its owner from one thread at a time for Connect, Disconnect and
// Finalize; Send may come from several threads. Callbacks run on the layer's own threads.
// The creator table is filled during the single-threaded start and only read afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/message/KVXMsgCommon.h"
#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXProperties;
class IKVXProxySettingsCache;
class IKVXNetworkMonitor;

enum class TKVXNetworkLayer : uint8_t {
  nlAuto = 0,
  nlHTTP1 = 1,
  nlWebSocket = 2,
  nlQuic = 3,
  nlTCP = 4,
  nlMux = 5
};

// The texts of each layer, one column per use; nullptr where a layer has no text of that use.
struct TKVXNetworkLayerText {
  TKVXNetworkLayer Layer;
  const char* EnumName;     // logs and errors: "nlQuic"
  const char* ConfigText;   // config.ini's [Network] "Layer": "QUIC"
  const char* QueryText;    // the connection query's transportlayer: "QUIC"
  const char* DisplayName;  // GetNetworkLayerName: "Quic"
};

inline constexpr TKVXNetworkLayerText CNetworkLayerTexts[] = {
    {TKVXNetworkLayer::nlAuto, "nlAuto", "AUTO", nullptr, nullptr},
    {TKVXNetworkLayer::nlHTTP1, "nlHTTP1", "HTTP1", "HTTPS", "Https"},
    {TKVXNetworkLayer::nlWebSocket, "nlWebSocket", "WEBSOCKET", nullptr, "WebSocket"},
    {TKVXNetworkLayer::nlQuic, "nlQuic", "QUIC", "QUIC", "Quic"},
    {TKVXNetworkLayer::nlTCP, "nlTCP", "TCP", "TCP", "TCP"},
    {TKVXNetworkLayer::nlMux, "nlMux", nullptr, nullptr, nullptr}};

// The row of a layer; nullptr for a value outside the enumeration.
const TKVXNetworkLayerText* FindNetworkLayerText(TKVXNetworkLayer ANetworkLayer);
// The layer whose config text is AText, whatever its case; nothing for any other text.
std::optional<TKVXNetworkLayer> NetworkLayerFromConfigText(std::string_view AText);
// The config text of a layer; empty when it has none.
std::string NetworkLayerToConfigText(TKVXNetworkLayer ANetworkLayer);
// A layer's query and display texts; empty when it has none.
std::string NetworkLayerQueryText(TKVXNetworkLayer ANetworkLayer);
std::string NetworkLayerDisplayName(TKVXNetworkLayer ANetworkLayer);

enum class TKVXConnectionError : uint8_t { ceTimeout = 0, ceRejected = 1, ceCertificate = 2 };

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

// A layer's creator sets AClient to a new client.
using TNetworkClientCreator = void (*)(TKVXPtr<IKVXNetworkClient>& AClient);

// 128 slots indexed by the low 7 bits of the layer's ordinal; all empty at start.
void SetNetworkClientCreator(TKVXNetworkLayer ANetworkLayer, TNetworkClientCreator ACreator);
TNetworkClientCreator GetNetworkClientCreator(TKVXNetworkLayer ANetworkLayer);

class IKVXNetworkClientFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3C1B7E0A-5D2F-4A86-9E47-B18C2D6F0A93}");
  // A new client of the layer on each call. EKVXException "Internal error: no support for
  // network layer %s" without a creator, "Internal error: Creator for network layer %s did not
  // return a result !" when the creator gives nothing.
  virtual TKVXPtr<IKVXNetworkClient> CreateNetworkClientFactory(TKVXNetworkLayer ANetworkLayer) = 0;
};

TKVXPtr<IKVXNetworkClientFactory> NewNetworkClientFactory();

// "nlAuto" ... "nlMux"; the ordinal for a value outside the enumeration.
std::string NetworkLayerToString(TKVXNetworkLayer ANetworkLayer);

// The query the layers send: "?username=..&meetingid=..&nickname=..&contentlength=..&login=..
// &osversion=..&transportlayer=.." with the names the bag holds, in this order, and
// transportlayer always last: ALayerName, or the bag's value, " => " and ALayerName.
std::string BuildConnectionQuery(const TKVXPtr<IKVXProperties>& AParams,
                                 const std::string& ALayerName);
// A value of that query: its UTF-8 bytes, those outside "!".."~" and the bytes of
// "\"#'+<>%&=" as "%XX" (upper-case hexadecimal).
std::string EncodeConnectionQueryValue(const std::string& AValue);

// The bag's "port" as an integer (text or number), ADefault when absent, 0 when not a number.
int ConnectionPortParam(const TKVXPtr<IKVXProperties>& AParams, int ADefault);

// Launch parameters (without the program path), each split at its first "=" into key and
// value; without "=" the whole parameter is key and value, with "=" first it is the key and the
// rest the value. A later key replaces an earlier one; a blank parameter is skipped (the bag
// takes no blank name).
TKVXPtr<IKVXProperties> CommandLineToProperties(const std::vector<std::string>& AParameters);

}  // namespace kvx
