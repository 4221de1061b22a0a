#pragma once
// The session record of a media connection: a session with its TCP and UDP states, and on the
// client side the login, the password and the net client that carries it. Any thread: the
// states are read and written under the session's lock.

#include <cstdint>
#include <string>

#include "comm/message/KVXMsgCommon.h"
#include "config/credentials/KVXSecureString.h"
#include "config/session/KVXSession.h"
#include "foundation/containers/KVXBytes.h"

namespace kvx {

class TKVXNetClient;

class IKVXConnection : public virtual IKVXSession {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2F6B8D14-93A5-4C7E-B0D2-7E1A9C3F5B68}");
  virtual uint8_t GetTCPState() = 0;
  virtual void SetTCPState(uint8_t AValue) = 0;
  virtual uint8_t GetUDPState() = 0;
  virtual void SetUDPState(uint8_t AValue) = 0;
  // The TCP state is 1.
  virtual bool UserLogged() = 0;
};

class IKVXClientConnection : public virtual IKVXConnection {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A47C1E93-2B8D-4F60-95E1-3D7B0A6C8F24}");
  virtual std::string GetConnectionLogin() = 0;
  virtual void SetConnectionLogin(const std::string& AValue) = 0;
  virtual TKVXSecureString GetPassword() = 0;
  virtual void SetPassword(const TKVXSecureString& AValue) = 0;
  // Not owned; nullptr detaches.
  virtual TKVXNetClient* GetNetClient() = 0;
  virtual void SetNetClient(TKVXNetClient* AValue) = 0;
  // To the net client; nothing without one.
  virtual void Send(TNetworkProtocol AProtocol, TKVXMsgPriority APriority, TKVXBytes AMsg) = 0;
  // True without a net client.
  virtual bool IsSendQueueEmpty() = 0;
};

TKVXPtr<IKVXClientConnection> NewClientConnection();

}  // namespace kvx
