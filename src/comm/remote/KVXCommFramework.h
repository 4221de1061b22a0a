#pragma once
// The comm framework of a meeting connection: it owns the per-connection comm machinery and, on
// a client, authenticates the user with the meeting server through one-way remote calls.
// Built, given its site id and finalized on the main thread; its getters from any thread.

#include <cstdint>
#include <string>

#include "comm/message/KVXCommEndPoint.h"
#include "comm/message/KVXCommGateway.h"
#include "comm/remote/KVXCommRemoteInterfaces.h"
#include "comm/remote/KVXCommUserManager.h"
#include "comm/remote/KVXInterfaceProxy.h"

namespace kvx {

class IKVXCommFramework : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{443E59FF-3D13-4323-8852-7405C3192F48}");
  virtual TKVXPtr<IKVXCommGateway> GetGateway() = 0;
  virtual TKVXPtr<IKVXCommReceiverList> GetReceiverList() = 0;
  virtual TKVXPtr<IKVXCommAddressGenerator> GetCommAddressGenerator() = 0;
  virtual TKVXPtr<IKVXCommEndPointFactory> GetCommEndPointFactory() = 0;
  virtual TKVXPtr<IKVXInterfaceProxyCommObjectList> GetProxyServerList() = 0;
  virtual TKVXPtr<IKVXInterfaceProxyCommServerFactory> GetProxyServerFactory() = 0;
  virtual TKVXPtr<IKVXInterfaceProxyCommClientFactory> GetProxyClientFactory() = 0;
  // The server's services: nullptr before the authentication succeeded.
  virtual TKVXPtr<IKVXCommServiceRegistry> GetCommServiceRegistry() = 0;
  virtual TKVXPtr<IKVXCommMulticastAddressManager> GetCommMulticastAddressManager() = 0;
  virtual TKVXPtr<IKVXCommUserManager> GetCommUserManager() = 0;
  virtual void SetSiteID(int32_t ASiteID) = 0;
};

// Implemented by the client communicator. Main thread.
class IKVXCommConnectionCallBack : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C3787EE1-B540-496D-B13E-BD78CCEB90F1}");
  virtual void AuthenticateSuccess() = 0;
  virtual void AuthenticationFail(TKVXAuthErrCode AAuthErrCode) = 0;
  virtual void NetworkInactivityDetected() = 0;
};

class IKVXCommFrameworkClient : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7584FF3B-08D5-432C-A59A-326BD115CD31}");
  // One message to the server's authenticator; the answer reaches AConnectionCallBack on the
  // main thread. Before the site id is known only an error line is logged. The password goes
  // nowhere else.
  virtual void Connect(const std::string& ALogin, const std::string& APassword,
                       const TKVXPtr<IKVXCommConnectionCallBack>& AConnectionCallBack,
                       bool AForceConnect, const std::string& ANickname) = 0;
  virtual void Disconnect(int32_t ASessionID) = 0;
};

// Implemented by the meeting wiring. Main thread.
class IKVXCommFrameworkDependant : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3E5A8664-21BF-4220-8B35-2614A1F54112}");
  // Once, after the authentication; the service getters already answer.
  virtual void CommStarted(const TKVXPtr<IKVXCommFramework>& ACommFramework, int32_t ASiteID) = 0;
  // When the framework is finalized.
  virtual void CommEnded() = 0;
};

// Builds the comm framework of each connection over its client remote gateway. Main thread.
class IKVXCommFrameworkFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6B2E9D47-3A1C-4F85-9E06-C7D4B1A8F352}");
  virtual TKVXPtr<IKVXCommFramework> CreateCommFramework(
      const TKVXPtr<IKVXCommGateway>& AGateway) = 0;
};

}  // namespace kvx
