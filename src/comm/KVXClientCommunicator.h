#pragma once
// The client side of one meeting's media connection: it builds the per-connection stack over a
// network client, takes the session id from the first packet, authenticates the user and tells
// its owner through four events. Main thread, except what the network hands to Receive.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXBus;
class TKVXServer;

// ASender is the communicator.
using TNotifyEvent = std::function<void(IKVXInterface* ASender)>;
using TKVXOnRejectEvent = std::function<void(int32_t ARejectCode)>;
using TGetStrProc = std::function<void(const std::string& AText)>;

class IKVXClientCommunicator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4D8A2F61-9B3E-4C17-A5D0-E26F81B937C4}");
  // AMeetingID is "uid@server". Raises what the connect attempt raised.
  virtual void Connect(const std::string& ANickName, const TKVXServer& AServer, bool AForceConnect,
                       const std::string& AMeetingID) = 0;
  virtual void Disconnect() = 0;
  virtual std::string GetMyNickname() = 0;
  virtual void SetOnConnected(TNotifyEvent AValue) = 0;
  virtual TNotifyEvent GetOnConnected() = 0;
  virtual void SetOnConnectRejected(TKVXOnRejectEvent AValue) = 0;
  virtual TKVXOnRejectEvent GetOnConnectRejected() = 0;
  virtual void SetOnDisconnected(TGetStrProc AValue) = 0;
  virtual TGetStrProc GetOnDisconnected() = 0;
  virtual void SetOnConnectionError(TNotifyEvent AValue) = 0;
  virtual TNotifyEvent GetOnConnectionError() = 0;
  virtual void SetBus(const TKVXPtr<IKVXBus>& AValue) = 0;
  virtual TKVXPtr<IKVXBus> GetBus() = 0;
};

// Reject codes of OnConnectRejected.
constexpr int32_t CRejectNotSpecified = 0;
constexpr int32_t CRejectDuplicateNickname = 1;
constexpr int32_t CRejectAuthenticate = 2;
constexpr int32_t CRejectNotActive = 3;
constexpr int32_t CRejectAuthServerUnreachable = 6;
constexpr int32_t CRejectAlreadyConnected = 8;

// The translated user message of a reject code; empty for a code without one.
std::string RejectCodeToText(int32_t ACode);
// Codes 1, 2, 3 and 8: the user must act, the server's details would not help.
bool IsRejectWithoutServerInfo(int32_t ACode);

// The session id of a first packet: UTF-16LE decimal digits only (leading zeros allowed), 1 to
// CMaxSiteID (107363: the largest site whose multicast groups and QoS address are valid); an odd
// last byte is ignored. Anything else, the empty packet included, is none.
std::optional<int32_t> ParseSessionIDPacket(std::span<const uint8_t> APacket);

// The channel on which the server announces that this participant is being removed.
constexpr const char* CImminentDisconnectionChannel = "CommUserManager.ImminentDisconnection";

}  // namespace kvx
