/*
 * Builds the per-connection comm machinery and, in the client, drives user authentication with the
 * meeting server. The base constructor wires the receiver list, gateway, address generator,
 * end-point factory and proxy factories in dependency order, and publishes the end-point factory
 * in the application context. SetSiteID passes the site id down and calls the SiteIDSet hook,
 * where the client creates its authenticator proxy. Connect sends the credentials; the server's
 * answer, accepted once through TakeServerAnswer, creates the service proxies before CommStarted
 * and the connection callback run. FLock guards the client's proxies, callback and awaited flag,
 * which Finalize empties before the base teardown.
 */
#include "comm/remote/KVXCommFrameworkImpl.h"

#include <mutex>

#include "comm/KVXCommContextEntries.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {
// Site 0 is the server's; TakeServerAnswer relies on this to accept answers from site 0 alone.
constexpr TKVXCommAddress CAuthenticatorAddress = MakeCommAddress(0, 100);
constexpr TKVXCommAddress CServiceRegistryAddress = MakeCommAddress(0, 118);
constexpr TKVXCommAddress CMulticastAddressManagerAddress = MakeCommAddress(0, 120);
constexpr TKVXCommAddress CUserManagerAddress = MakeCommAddress(0, 121);

// The comm tables are needed by every framework; registering them here makes that independent
// of the order of start-up.
void EnsureCommTables() {
  static std::once_flag once;
  std::call_once(once, RegisterCommRemoteInterfaces);
}
}  // namespace

TKVXCommFramework::TKVXCommFramework(TKVXPtr<IKVXApplicationContext> AApplicationContext,
                                     TKVXPtr<IKVXCommFrameworkDependant> ACommFrameworkDependant,
                                     TKVXPtr<IKVXCommGateway> ARemoteGateway,
                                     TKVXPtr<TSchedulerThread> AScheduler)
    : FApplicationContext(std::move(AApplicationContext)),
      FReceiverList(MakeKVX<TKVXCommReceiverList>()) {
  EnsureCommTables();
  // In this order: each step uses the previous ones.
  KVX_ASSERT(FApplicationContext, "ac");
  KVX_ASSERT(ARemoteGateway, "rg");
  // FReceiverList is built in the initializer list, so it exists here; the gateway and the
  // end-point factory share it.
  FGateway = MakeKVX<TKVXCommGateway>(FReceiverList, std::move(ARemoteGateway), AScheduler);
  FCommFrameworkDependant = std::move(ACommFrameworkDependant);
  FCommAddressGeneratorObj = MakeKVX<TKVXCommAddressGenerator>();
  FCommEndPointFactory =
      MakeKVX<TKVXCommEndPointFactory>(FReceiverList, FCommAddressGeneratorObj, FGateway);
  // Publishes this connection's end-point factory in the context; the destructor removes it only
  // while the entry still holds this one.
  CContextCommEndPointFactory.Add(*FApplicationContext, FCommEndPointFactory);
  FProxyServerList = MakeKVX<TKVXInterfaceProxyCommObjectList>(NewWeakRefList());
  FProxyClientList = MakeKVX<TKVXInterfaceProxyCommObjectList>(NewWeakRefList());
  FMethodSerializerFactory = MakeKVX<TKVXInterfaceMethodSerializerFactory>(FProxyServerList);
  FProxyClientFactory = MakeKVX<TKVXInterfaceProxyCommClientFactory>(
      FProxyClientList, FMethodSerializerFactory, FCommEndPointFactory, AScheduler);
  FMethodUnSerializerFactory =
      MakeKVX<TKVXInterfaceMethodUnSerializerFactory>(FProxyClientList, FProxyClientFactory);
  FProxyServerFactory = MakeKVX<TKVXInterfaceProxyCommServerFactory>(
      FProxyServerList, FCommEndPointFactory, FMethodUnSerializerFactory);
  // The serializer factory is built before the server factory it needs, so that link is closed
  // only afterwards.
  FMethodSerializerFactory->InitProxyServerFactory(FProxyServerFactory);
  // Remote calls into this object are received on the main thread, which the client's
  // authentication callbacks rely on.
  SetRemoteCallType(TKVXCommReceiverType::rtInMainThread);
}

TKVXCommFramework::~TKVXCommFramework() {
  // The next connection's framework may have registered its own factory by now.
  if (FApplicationContext)
    CContextCommEndPointFactory.RemoveIfHolds(*FApplicationContext, FCommEndPointFactory);
}

void TKVXCommFramework::SetSiteID(int32_t ASiteID) {
  // The gateway and the generator learn the site id before the hook runs, so the proxy the client
  // creates there is made after both know it.
  FGateway->SetLocalSiteID(ASiteID);
  FCommAddressGeneratorObj->InitSiteId(ASiteID);
  SiteIDSet(ASiteID);
}

void TKVXCommFramework::Finalize() {
  TKVXUserFinalizableRemotableObject::Finalize();
  if (FCommFrameworkDependant) FCommFrameworkDependant->CommEnded();
  FGateway->Finalize();
}

TKVXCommFrameworkClient::TKVXCommFrameworkClient(
    TKVXPtr<IKVXApplicationContext> AApplicationContext,
    TKVXPtr<IKVXCommFrameworkDependant> ACommFrameworkDependant,
    TKVXPtr<IKVXCommGateway> ARemoteGateway, TKVXPtr<TSchedulerThread> AScheduler)
    : TKVXCommFramework(std::move(AApplicationContext), std::move(ACommFrameworkDependant),
                        std::move(ARemoteGateway), std::move(AScheduler)) {
  // Registers the client with the gateway, so NetworkInactivityDetected arrives from the scheduler
  // and reads the callback under FLock.
  GatewayObj().SetNetworkInactivityCallBack(TKVXPtr<IKVXNetworkInactivityCallBack>(this));
}

void TKVXCommFrameworkClient::SiteIDSet(int32_t ASiteID) {
  // A zero or negative id leaves the authenticator unset, so Connect only logs an error.
  if (ASiteID <= 0) return;
  // The proxy is created outside the lock and only published under it.
  const auto authenticator =
      GetProxyClientFactory()->CreateProxyClientOf<IKVXCommUserAuthenticator>(
          CAuthenticatorAddress, TKVXMsgPriority::mpHigh);
  std::lock_guard lock(FLock);
  FSiteID = ASiteID;
  FUserAuthenticator = authenticator;
}

void TKVXCommFrameworkClient::Connect(
    const std::string& ALogin, const std::string& APassword,
    const TKVXPtr<IKVXCommConnectionCallBack>& AConnectionCallBack, bool AForceConnect,
    const std::string& ANickname) {
  TKVXPtr<IKVXCommUserAuthenticator> authenticator;
  {
    std::lock_guard lock(FLock);
    authenticator = FUserAuthenticator;
    // The callback and the awaited flag change only when a request will go out, so a Connect
    // without an authenticator leaves the earlier state as it was.
    if (authenticator) {
      FConnectionCallBack = AConnectionCallBack;
      FAnswerAwaited = true;
    }
  }
  if (!authenticator) {
    UtilsLogError(this,
                  "attempt to connect commFrameWork client without userauthenticator created");
    return;
  }
  // Sent outside FLock; the answer comes later through AuthenticateSuccess or AuthenticationFail,
  // with this object passed as the callback.
  authenticator->AuthenticateUser(ALogin, APassword, ANickname, AForceConnect,
                                  TKVXPtr<IKVXCommUserAuthenticatorCallback>(this));
}

void TKVXCommFrameworkClient::Disconnect(int32_t ASessionID) {
  TKVXPtr<IKVXCommUserAuthenticator> authenticator;
  {
    std::lock_guard lock(FLock);
    authenticator = FUserAuthenticator;
  }
  // Before a positive site id there is no authenticator proxy, and the disconnect is skipped.
  if (authenticator) authenticator->DisconnectUser(ASessionID);
}

TKVXPtr<IKVXCommConnectionCallBack> TKVXCommFrameworkClient::ConnectionCallBack() {
  std::lock_guard lock(FLock);
  return FConnectionCallBack;
}

bool TKVXCommFrameworkClient::TakeServerAnswer(const char* AOperation) {
  // The callback is published to every site: only the server may answer, once per request.
  const TKVXCommAddress caller = GetLastRemoteCallerAddress();
  if (caller.SiteId != 0) {
    UtilsLogWarning(this, "TKVXCommFrameworkClient.%s from %s dropped: only the server answers",
                    AOperation, caller.ToString());
    return false;
  }
  std::lock_guard lock(FLock);
  if (!FAnswerAwaited) {
    UtilsLogWarning(this, "TKVXCommFrameworkClient.%s from %s dropped: no authentication awaits it",
                    AOperation, caller.ToString());
    return false;
  }
  // Clearing the flag makes the first answer the only one accepted; the next Connect sets it
  // again.
  FAnswerAwaited = false;
  return true;
}

void TKVXCommFrameworkClient::AuthenticateSuccess(int32_t, const TKVXPtr<IKVXInMeetingRights>&) {
  if (!TakeServerAnswer("AuthenticateSuccess")) return;
  // The three proxies exist before CommStarted, so it may already use them.
  const auto clients = GetProxyClientFactory();
  const auto userManager = clients->CreateProxyClientOf<IKVXCommUserManager>(
      CUserManagerAddress, TKVXMsgPriority::mpHigh);
  const auto multicast = clients->CreateProxyClientOf<IKVXCommMulticastAddressManager>(
      CMulticastAddressManagerAddress, TKVXMsgPriority::mpHigh);
  clients->SetMultiCastAddressManager(multicast);
  const auto registry = clients->CreateProxyClientOf<IKVXCommServiceRegistry>(
      CServiceRegistryAddress, TKVXMsgPriority::mpHigh);
  int32_t siteID;
  {
    // All three proxies are published in one locked step; FSiteID is read there too, as SiteIDSet
    // wrote it under the same lock.
    std::lock_guard lock(FLock);
    FUserManager = userManager;
    FMulticastAddressManager = multicast;
    FCommServiceRegistry = registry;
    siteID = FSiteID;
  }
  // CommStarted runs before the connection callback, so the dependant is wired when the
  // communicator learns of success.
  if (Dependant()) Dependant()->CommStarted(TKVXPtr<IKVXCommFramework>(this), siteID);
  if (const auto callback = ConnectionCallBack()) callback->AuthenticateSuccess();
}

void TKVXCommFrameworkClient::AuthenticationFail(TKVXAuthErrCode AAuthErrCode) {
  if (!TakeServerAnswer("AuthenticationFail")) return;
  if (const auto callback = ConnectionCallBack()) callback->AuthenticationFail(AAuthErrCode);
}

void TKVXCommFrameworkClient::NetworkInactivityDetected() {
  // No awaited-answer check: inactivity is reported whenever a callback is held, that is, after a
  // Connect that found the authenticator and before Finalize.
  if (const auto callback = ConnectionCallBack()) callback->NetworkInactivityDetected();
}

// Null until AuthenticateSuccess, and again after Finalize.
TKVXPtr<IKVXCommServiceRegistry> TKVXCommFrameworkClient::GetCommServiceRegistry() {
  std::lock_guard lock(FLock);
  return FCommServiceRegistry;
}

TKVXPtr<IKVXCommMulticastAddressManager> TKVXCommFrameworkClient::GetCommMulticastAddressManager() {
  std::lock_guard lock(FLock);
  return FMulticastAddressManager;
}

TKVXPtr<IKVXCommUserManager> TKVXCommFrameworkClient::GetCommUserManager() {
  std::lock_guard lock(FLock);
  return FUserManager;
}

void TKVXCommFrameworkClient::Finalize() {
  // Released outside the lock: a proxy's last release frees its end point.
  TKVXPtr<IKVXCommConnectionCallBack> callback;
  TKVXPtr<IKVXCommUserAuthenticator> authenticator;
  TKVXPtr<IKVXCommUserManager> userManager;
  TKVXPtr<IKVXCommMulticastAddressManager> multicast;
  TKVXPtr<IKVXCommServiceRegistry> registry;
  {
    std::lock_guard lock(FLock);
    // The swaps empty the fields under the lock; the locals release the proxies when the method
    // returns, after the base Finalize.
    callback.Swap(FConnectionCallBack);
    authenticator.Swap(FUserAuthenticator);
    userManager.Swap(FUserManager);
    multicast.Swap(FMulticastAddressManager);
    registry.Swap(FCommServiceRegistry);
  }
  TKVXCommFramework::Finalize();
}

}  // namespace kvx
