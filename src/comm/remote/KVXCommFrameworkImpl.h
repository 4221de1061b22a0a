#pragma once
// The comm framework and the framework client. Main thread for construction, SetSiteID, Connect
// and Finalize; remote calls into the framework client arrive on the main thread.

#include <mutex>

#include "comm/message/KVXCommEndPointImpl.h"
#include "comm/message/KVXCommGatewayImpl.h"
#include "comm/remote/KVXCommFramework.h"
#include "comm/remote/KVXInterfaceProxyClientFactoryImpl.h"
#include "comm/remote/KVXInterfaceProxyServerImpl.h"
#include "comm/remote/KVXMethodSerializerImpl.h"
#include "comm/remote/KVXMethodUnSerializerImpl.h"
#include "comm/remote/KVXRemotableObject.h"
#include "foundation/di/KVXApplicationContext.h"

namespace kvx {

class TKVXCommFramework : public TKVXUserFinalizableRemotableObject,
                          public virtual IKVXCommFramework {
 public:
  // The context and the remote gateway are required ("ac", "rg"); the dependant may be nil.
  // AScheduler: where the gateway's inactivity check and multicast clients' timers run
  // (nullptr: the process's scheduler).
  TKVXCommFramework(TKVXPtr<IKVXApplicationContext> AApplicationContext,
                    TKVXPtr<IKVXCommFrameworkDependant> ACommFrameworkDependant,
                    TKVXPtr<IKVXCommGateway> ARemoteGateway,
                    TKVXPtr<TSchedulerThread> AScheduler = nullptr);
  // Removes "CommEndPointFactory" from the context while the entry is its own.
  ~TKVXCommFramework() override;

  TKVXPtr<IKVXCommGateway> GetGateway() override { return FGateway; }
  TKVXPtr<IKVXCommReceiverList> GetReceiverList() override { return FReceiverList; }
  TKVXPtr<IKVXCommAddressGenerator> GetCommAddressGenerator() override {
    return FCommAddressGeneratorObj;
  }
  TKVXPtr<IKVXCommEndPointFactory> GetCommEndPointFactory() override {
    return FCommEndPointFactory;
  }
  TKVXPtr<IKVXInterfaceProxyCommObjectList> GetProxyServerList() override {
    return FProxyServerList;
  }
  TKVXPtr<IKVXInterfaceProxyCommServerFactory> GetProxyServerFactory() override {
    return FProxyServerFactory;
  }
  TKVXPtr<IKVXInterfaceProxyCommClientFactory> GetProxyClientFactory() override {
    return FProxyClientFactory;
  }
  TKVXPtr<IKVXCommServiceRegistry> GetCommServiceRegistry() override { return nullptr; }
  TKVXPtr<IKVXCommMulticastAddressManager> GetCommMulticastAddressManager() override {
    return nullptr;
  }
  TKVXPtr<IKVXCommUserManager> GetCommUserManager() override { return nullptr; }
  // Gateway, generator, then the hook.
  void SetSiteID(int32_t ASiteID) override;
  // CommEnded on the dependant, then the gateway's teardown.
  void Finalize() override;

  // Beyond the interface, for the connection's own wiring.
  TKVXPtr<IKVXInterfaceProxyCommObjectList> GetProxyClientList() { return FProxyClientList; }
  TKVXPtr<IKVXInterfaceMethodSerializerFactory> GetMethodSerializerFactory() {
    return FMethodSerializerFactory;
  }
  TKVXPtr<IKVXInterfaceMethodUnSerializerFactory> GetMethodUnSerializerFactory() {
    return FMethodUnSerializerFactory;
  }

 protected:
  // At the end of SetSiteID; nothing here.
  virtual void SiteIDSet(int32_t ASiteID) {}
  const TKVXPtr<IKVXCommFrameworkDependant>& Dependant() const { return FCommFrameworkDependant; }
  TKVXCommGateway& GatewayObj() { return *FGateway; }

 private:
  const TKVXPtr<IKVXApplicationContext> FApplicationContext;
  const TKVXPtr<TKVXCommReceiverList> FReceiverList;
  TKVXPtr<TKVXCommGateway> FGateway;
  TKVXPtr<IKVXCommFrameworkDependant> FCommFrameworkDependant;
  TKVXPtr<TKVXCommAddressGenerator> FCommAddressGeneratorObj;
  TKVXPtr<IKVXCommEndPointFactory> FCommEndPointFactory;
  TKVXPtr<IKVXInterfaceProxyCommObjectList> FProxyServerList;
  TKVXPtr<IKVXInterfaceProxyCommObjectList> FProxyClientList;
  TKVXPtr<TKVXInterfaceMethodSerializerFactory> FMethodSerializerFactory;
  TKVXPtr<IKVXInterfaceProxyCommClientFactory> FProxyClientFactory;
  TKVXPtr<IKVXInterfaceMethodUnSerializerFactory> FMethodUnSerializerFactory;
  TKVXPtr<IKVXInterfaceProxyCommServerFactory> FProxyServerFactory;
};

class TKVXCommFrameworkClient : public TKVXCommFramework,
                                public virtual IKVXNetworkInactivityCallBack,
                                public virtual IKVXCommUserAuthenticatorCallback,
                                public virtual IKVXCommFrameworkClient {
 public:
  // As the framework; then it watches the gateway's inactivity.
  TKVXCommFrameworkClient(TKVXPtr<IKVXApplicationContext> AApplicationContext,
                          TKVXPtr<IKVXCommFrameworkDependant> ACommFrameworkDependant,
                          TKVXPtr<IKVXCommGateway> ARemoteGateway,
                          TKVXPtr<TSchedulerThread> AScheduler = nullptr);

  void Connect(const std::string& ALogin, const std::string& APassword,
               const TKVXPtr<IKVXCommConnectionCallBack>& AConnectionCallBack, bool AForceConnect,
               const std::string& ANickname) override;
  void Disconnect(int32_t ASessionID) override;
  // From the server, on the main thread, one answer per Connect: an answer from another site, or
  // one that no Connect awaits, is logged and dropped. The arguments are not used: the site id
  // is SetSiteID's.
  void AuthenticateSuccess(int32_t SessionID,
                           const TKVXPtr<IKVXInMeetingRights>& AInitialRights) override;
  void AuthenticationFail(TKVXAuthErrCode AAuthErrCode) override;
  // From the gateway's check, on the scheduler.
  void NetworkInactivityDetected() override;

  TKVXPtr<IKVXCommServiceRegistry> GetCommServiceRegistry() override;
  TKVXPtr<IKVXCommMulticastAddressManager> GetCommMulticastAddressManager() override;
  TKVXPtr<IKVXCommUserManager> GetCommUserManager() override;
  void Finalize() override;

 protected:
  // Above 0: the proxy of the server's authenticator at 0.100.
  void SiteIDSet(int32_t ASiteID) override;

 private:
  TKVXPtr<IKVXCommConnectionCallBack> ConnectionCallBack();
  // True for the server's first answer to the last Connect.
  bool TakeServerAnswer(const char* AOperation);

  std::mutex FLock;  // the proxies and the callback, read from the scheduler's check too
  int32_t FSiteID = 0;
  TKVXPtr<IKVXCommUserAuthenticator> FUserAuthenticator;
  TKVXPtr<IKVXCommUserManager> FUserManager;
  TKVXPtr<IKVXCommMulticastAddressManager> FMulticastAddressManager;
  TKVXPtr<IKVXCommServiceRegistry> FCommServiceRegistry;
  TKVXPtr<IKVXCommConnectionCallBack> FConnectionCallBack;
  bool FAnswerAwaited = false;
};

}  // namespace kvx
