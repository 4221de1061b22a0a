/*
 * Builds and runs one client connection to a meeting server and turns its network and
 * authentication events into the communicator's callbacks. Connect tears down any earlier stack,
 * then builds a network client, gateway, comm framework, QoS manager and message receiver, stores
 * them under FStackLock, and starts the network connect. The first packet received must carry the
 * session id; SiteSetUp then numbers the framework and QoS manager and logs in through the
 * framework, whose answer arrives in AuthenticateSuccess or AuthenticationFail. Network events
 * pass through a TKVXConnectionLink that ReleaseStep cuts, so events from a released connection
 * are dropped. Disconnection and reject events are queued to the main thread, holding the
 * communicator until they run.
 */
#include "comm/KVXClientCommunicatorImpl.h"

#include <exception>
#include <typeinfo>

#include "comm/KVXCommContextEntries.h"
#include "comm/message/KVXCommGateway.h"
#include "comm/message/KVXCommObfuscator.h"
#include "comm/message/KVXCommObfuscatorImpl.h"
#include "comm/network/KVXAsyncNetworkClientImpl.h"
#include "comm/network/KVXClientRemoteGatewayImpl.h"
#include "comm/network/KVXCommMsgReceiverImpl.h"
#include "comm/network/KVXNetworkClientFactoryImpl.h"
#include "comm/qos/KVXCPUUsageManagerImpl.h"
#include "comm/qos/KVXQoSManagerFactory.h"
#include "config/ini/KVXIniConfig.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/os/KVXOSTools.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"

namespace kvx {

namespace {

struct TRejectEntry {
  int32_t Code;
  const char* Identifier;
  bool WithoutServerInfo;
};

// Each reject code maps to a text resource identifier and to whether the reject is reported
// without server information.
constexpr TRejectEntry KRejects[] = {
    {CRejectNotSpecified, "RS_ERR_NOT_SPECIFIED", false},
    {CRejectDuplicateNickname, "RS_ERR_CON_DUPLICATE_NICKNAME", true},
    {CRejectAuthenticate, "RS_ERR_CON_AUTHENTICATE", true},
    {CRejectNotActive, "RS_ERR_CON_ACTIVE", true},
    {CRejectAuthServerUnreachable, "RS_ERR_CON_AUTH_SERV_UNREACH", false},
    {CRejectAlreadyConnected, "RS_ALREADY_CONNECTED_TO_A_MEETING", true},
};

// Linear search of KRejects; nullptr for an unknown code, so RejectCodeToText then returns an
// empty string and IsRejectWithoutServerInfo returns false.
const TRejectEntry* FindReject(int32_t ACode) {
  for (const auto& entry : KRejects)
    if (entry.Code == ACode) return &entry;
  return nullptr;
}

// Drops AObject on the main thread: at once there, else on a later turn of the main loop.
template <class T>
void ReleaseInMainThread(TKVXPtr<T> AObject) {
  // On the main thread, or for a null pointer, the parameter is released when this function
  // returns.
  if (!AObject || IsMainThread()) return;
  QueueInMainThread([object = std::move(AObject)] {});
}

// A queued main-thread call; it holds its owner until it has run. A call the stopped manager
// drops goes on the posting thread: the owner then goes to the main thread.
class TQueuedCall : public TKVXInterfacedObject, public virtual IKVXAsyncCallReceiver {
 public:
  TQueuedCall(TKVXPtr<IKVXInterface> AOwner, std::function<void()> AProc)
      : FOwner(std::move(AOwner)), FProc(std::move(AProc)) {}
  // The owner may be dropped on the thread that destroys the call, so it is handed to the main
  // thread instead.
  ~TQueuedCall() override { ReleaseInMainThread(std::move(FOwner)); }
  void ReceiveAsyncCall(const TVariantArray&) override { FProc(); }

 private:
  TKVXPtr<IKVXInterface> FOwner;
  const std::function<void()> FProc;
};

TKVXPtr<IKVXAsyncCallManager> ConnectionCallManager() {
  // Null when the async call sender does not also support the manager interface; callers then skip
  // Start and Stop.
  return Supports<IKVXAsyncCallManager>(GetAsyncCallSender());
}

// Read once: the system does not change while the program runs.
const std::string& OSVersion() {
  static const std::string text = OSVersionText();
  return text;
}

// The meeting UID: the text before the first "@", empty without one.
std::string MeetingUID(const std::string& AMeetingID) {
  // For example, "abc@host" gives "abc" and "abc" gives "".
  const auto at = AMeetingID.find('@');
  return at == std::string::npos ? std::string() : AMeetingID.substr(0, at);
}

}  // namespace

std::string RejectCodeToText(int32_t ACode) {
  const TRejectEntry* entry = FindReject(ACode);
  return entry ? GetRSText(entry->Identifier) : std::string();
}

bool IsRejectWithoutServerInfo(int32_t ACode) {
  const TRejectEntry* entry = FindReject(ACode);
  return entry && entry->WithoutServerInfo;
}

std::optional<int32_t> ParseSessionIDPacket(std::span<const uint8_t> APacket) {
  // The packet holds two-byte characters, each a digit byte followed by a zero byte; an odd
  // trailing byte is ignored. For example, bytes '4',0,'2',0 give 42.
  const size_t characters = APacket.size() / 2;
  if (characters == 0) return std::nullopt;
  int64_t value = 0;
  for (size_t i = 0; i < characters; ++i) {
    const uint8_t low = APacket[2 * i];
    if (APacket[2 * i + 1] != 0 || low < '0' || low > '9') return std::nullopt;
    value = value * 10 + (low - '0');
    // Checked after each digit, so the 64-bit accumulator cannot grow past one digit beyond the
    // limit.
    if (value > CMaxSiteID) return std::nullopt;
  }
  // A value of zero, such as "0" or "00", is not a valid session id.
  if (value < 1) return std::nullopt;
  return int32_t(value);
}

void TKVXConnectionLink::Cut() {
  TKVXPtr<IKVXNetworkClientCallback> target;  // released by the caller, after the lock
  std::lock_guard lock(FLock);
  target.Swap(FTarget);
  // Calls still running keep the target alive through FCutTarget. The last of them releases it on
  // the main thread, so the communicator is never finally released by a network thread.
  if (FCalls > 0) FCutTarget = target;
}

void TKVXConnectionLink::Call(const std::function<void(IKVXNetworkClientCallback&)>& ACall) {
  TKVXPtr<IKVXNetworkClientCallback> target;
  {
    std::lock_guard lock(FLock);
    if (!FTarget) return;
    target = FTarget;
    // Counted under the lock so that a concurrent Cut knows it must defer releasing the target.
    ++FCalls;
  }
  auto done = [&] {
    TKVXPtr<IKVXNetworkClientCallback> last;
    {
      std::lock_guard lock(FLock);
      // Only the call that brings the count to zero takes the deferred target; while a call runs,
      // FCutTarget is set only by Cut.
      if (--FCalls == 0) last.Swap(FCutTarget);
    }
    // Never the last reference: FTarget, FCutTarget or `last` still holds one.
    target = nullptr;
    ReleaseInMainThread(std::move(last));
  };
  // done runs on both paths so the count stays balanced even when the callback throws.
  try {
    ACall(*target);
  } catch (...) {
    done();
    throw;
  }
  done();
}

void TKVXConnectionLink::Receive(TKVXBytes AData) {
  Call([&](IKVXNetworkClientCallback& ATarget) { ATarget.Receive(std::move(AData)); });
}

void TKVXConnectionLink::Connected() {
  Call([](IKVXNetworkClientCallback& ATarget) { ATarget.Connected(); });
}

void TKVXConnectionLink::ConnectionFail(TKVXConnectionError AConnectionError,
                                        const std::string& AErrorMsg) {
  Call([&](IKVXNetworkClientCallback& ATarget) {
    ATarget.ConnectionFail(AConnectionError, AErrorMsg);
  });
}

void TKVXConnectionLink::Disconnected() {
  Call([](IKVXNetworkClientCallback& ATarget) { ATarget.Disconnected(); });
}

TKVXClientCommunicator::TKVXClientCommunicator(
    TKVXNetworkLayer ANetworkLayer, TKVXPtr<IKVXCommFrameworkFactory> ACommFrameworkFactory,
    TKVXPtr<TSchedulerThread> AScheduler)
    : FNetworkLayer(ANetworkLayer), FCommFrameworkFactory(std::move(ACommFrameworkFactory)) {
  // The factory is required; a null one fails the assertion here instead of failing later in
  // BuildStack.
  KVX_ASSERT(FCommFrameworkFactory, "cff");
  FCPUManager = MakeKVX<TKVXCPUManager>(AScheduler);
  auto usage = MakeKVX<TKVXCPUUsageManager>();
  FCPUUsageManager = usage;
  const auto context = GetApplicationContext();
  if (context)
    if (auto ini = CContextIniConfig.Get(*context))
      FCPUUsageManager->SetQosCPU(ini->Global().QosCPU);
  FCPUManager->Add(TKVXPtr<IKVXCPUAware>(usage));
  if (context) {
    // The context keeps the first registration under a name. This is why the destructor removes
    // these entries only while they still hold these objects.
    CContextCPUManager.Add(*context, FCPUManager);
    CContextCPUUsageManager.Add(*context, FCPUUsageManager);
  }
  FNetworkClientFactory = MakeKVX<TKVXNetworkClientFactory>();
  FQoSManagerFactory = MakeKVX<TKVXQoSManagerFactory>(AScheduler);
}

TKVXClientCommunicator::~TKVXClientCommunicator() {
  try {
    // Only std::exception is caught and logged, so that the rest of the teardown still runs.
    ReleaseStep();
  } catch (const std::exception& e) {
    GlobalUtilsLog()->LogError(this, e, "/Destroy");
  }
  FNetworkClientFactory = nullptr;
  FQoSManagerFactory = nullptr;
  if (const auto context = GetApplicationContext()) {
    CContextCPUManager.RemoveIfHolds(*context, FCPUManager);
    CContextCPUUsageManager.RemoveIfHolds(*context, FCPUUsageManager);
  }
  // Undoes the Add in the constructor, before both managers are dropped.
  if (auto aware = Supports<IKVXCPUAware>(FCPUUsageManager)) FCPUManager->Remove(aware);
  FCPUManager = nullptr;
  FCPUUsageManager = nullptr;
  UtilsLogDebug(this, "Client communicator stopped.");
  FCommFrameworkFactory = nullptr;
  // Unsubscribes only when Finalize has not already done so, since Finalize clears FBus.
  if (FBus) FBus->UnSubscribe(TKVXPtr<IKVXBusReceiver>(this));
}

void TKVXClientCommunicator::Connect(const std::string& ANickName, const TKVXServer& AServer,
                                     bool AForceConnect, const std::string& AMeetingID) {
  const auto at = AMeetingID.find('@');
  const std::string uid = MeetingUID(AMeetingID);
  // The server part is the text after the first "@", or the whole id without one. For example,
  // "abc@srv" gives uid "abc" and server "srv"; when AServer's address differs from "srv", a Relay
  // line is logged too.
  const std::string serverText = at == std::string::npos ? AMeetingID : AMeetingID.substr(at + 1);
  std::string lines = "[CONNECT]\r\nMeeting UID: " + uid + "\r\nServer:      " + serverText;
  if (AServer.GetAddress() != serverText) lines += "\r\nRelay:       " + AServer.GetAddress();
  UtilsLogInfo(this, "%s", lines);
  // The result is ignored: when already connected nothing is built but the cache is still cleared.
  // An exception skips the cache clear and reaches the caller.
  TryConnect(ANickName, AServer, AForceConnect, AMeetingID);
  ClearProxySettingsCache();
}

bool TKVXClientCommunicator::TryConnect(const std::string& ANickName, const TKVXServer& AServer,
                                        bool AForceConnect, const std::string& AMeetingID) {
  // Set by AuthenticateSuccess and cleared by Disconnect; a connected communicator ignores new
  // connects.
  if (FConnected) return false;
  try {
    // Tears down any previous connection's stack before building a new one.
    ReleaseStep();
    BuildStack(ANickName, AServer, AForceConnect, AMeetingID);
  } catch (const std::exception& e) {
    bool created;
    {
      std::lock_guard lock(FStackLock);
      // A stored network client means BuildStack got far enough to leave objects that need
      // releasing.
      created = bool(FNetworkClient);
    }
    if (created) ReleaseStep();
    UtilsLogInfo(this, "TryConnect failed. server: %s:%d, error: %s %s", AServer.GetAddress(),
                 AServer.GetTCPPort(), KVXClassName(typeid(e)), e.what());
    throw;
  }
  return true;
}

void TKVXClientCommunicator::BuildStack(const std::string& ANickName, const TKVXServer& AServer,
                                        bool AForceConnect, const std::string& AMeetingID) {
  const TKVXBytes key = BuildObfuscationKey(AMeetingID);
  auto builder = MakeKVX<TKVXCommObfuscatorAndMsgBuilder>(MakeKVX<TKVXRemoteGatewayMsgBuilder>());
  const auto context = GetApplicationContext();
  const auto cache = context ? CContextProxySettingsCache.Get(*context) : nullptr;
  auto network = FNetworkClientFactory->CreateNetworkClientFactory(FNetworkLayer);
  {
    std::lock_guard lock(FStackLock);
    // Stored first so that, if a later step throws, TryConnect sees the client and releases the
    // partial stack.
    FNetworkClient = network;
  }
  network->SetProxytSettings(cache);

  auto gateway = MakeKVX<TKVXClientRemoteGateway>(network, builder);
  // The same key is given to the outgoing builder and, below, to the incoming receiver, so both
  // directions use it.
  builder->SetKey(key);
  auto framework = FCommFrameworkFactory->CreateCommFramework(gateway);
  KVX_ASSERT(framework, "cf");
  {
    std::lock_guard lock(FStackLock);
    FCommFramework = framework;
  }
  // Published under its name so that other components can find the framework. ReleaseStep removes
  // it only while it is still this one.
  if (context) context->AddContextObject(CCommFrameWorkName, framework);

  const auto endPoints = context ? CContextCommEndPointFactory.Get(*context) : nullptr;
  // An end point factory already in the context takes precedence over the framework's own.
  auto qos = FQoSManagerFactory->CreateQoSManager(
      endPoints ? endPoints : framework->GetCommEndPointFactory(), false, AServer.GetLogin());
  KVX_ASSERT(qos, "qosmgr");
  {
    std::lock_guard lock(FStackLock);
    FQoSManager = qos;
  }
  if (context) context->AddContextObject(CQoSManagerName, qos);
  network->SetNetworkMonitor(qos);

  auto receiver = MakeKVX<TKVXCommMsgReceiver>(framework->GetGateway());
  receiver->SetKey(key);
  // Started before connecting so that callbacks queued by this connection can run.
  // FCallManagerStarted records that this connection owns the start, for ReleaseStep.
  if (auto manager = ConnectionCallManager()) manager->Start();
  FCallManagerStarted = true;

  auto params = NewProperties()
                    .Put("meetingid", AMeetingID)
                    .Put("nickname", ANickName)
                    .Put("login", AServer.GetLogin())
                    .Put("osversion", OSVersion())
                    .Properties();
  // The layers take their port from the bag.
  if (AServer.GetTCPPort() > 0) params->SetParam("port", KVXVariant(AServer.GetTCPPort()));
  {
    std::lock_guard lock(FStackLock);
    FCommMsgReceiver = receiver;
    FServer.Assign(AServer);
    FNickName = ANickName;
    FForceConnect = AForceConnect;
  }
  // The link holds the communicator; the network client only sees the link, through the async
  // callback wrapper, so cutting the link detaches this object.
  auto link = MakeKVX<TKVXConnectionLink>(TKVXPtr<IKVXNetworkClientCallback>(this));
  {
    std::lock_guard lock(FStackLock);
    FLink = link;
  }
  auto callback = MakeKVX<TKVXAsyncNetworkClientCallBack>(TKVXPtr<IKVXNetworkClientCallback>(link));
  // Connect is last: by the time events arrive, every stack member and connection setting is
  // stored.
  network->Connect(AServer.GetAddress(), params, callback);
}

void TKVXClientCommunicator::ClearProxySettingsCache() {
  const auto context = GetApplicationContext();
  const auto cache = context ? CContextProxySettingsCache.Get(*context) : nullptr;
  // The proxy settings cache is required in the context; its absence fails the assertion.
  KVX_ASSERT(cache, "psc");
  cache->Clear();
}

void TKVXClientCommunicator::Receive(TKVXBytes AData) {
  TKVXPtr<IKVXNetworkMonitor> qos;
  TKVXPtr<IKVXCommMsgReceiver> receiver;
  {
    std::lock_guard lock(FStackLock);
    qos = FQoSManager;
    receiver = FCommMsgReceiver;
  }
  // Both are null after ReleaseStep, so packets arriving late after a release are dropped.
  if (!qos || !receiver) return;
  // The QoS manager sees every packet, including the session id packet.
  qos->HandleReceiveMsg(AData);
  // While the session id is still unset, the packet can only be the session id; anything else is
  // logged and dropped without setting up the site.
  if (FSessionID == -1) {
    const auto id = ParseSessionIDPacket(AData);
    if (!id) {
      UtilsLogWarning(this, "the first packet is not a sessionid");
      return;
    }
    FSessionID = *id;
    SiteSetUp(*id);
    return;
  }
  if (!receiver->HandleMsg(std::move(AData))) UtilsLogWarning(this, "not a comm framework msg!");
}

void TKVXClientCommunicator::SiteSetUp(int32_t ASessionID) {
  KVX_ASSERT(ASessionID != -1, "sid");
  TKVXPtr<IKVXCommFramework> framework;
  TKVXPtr<IKVXNetworkMonitor> qos;
  // Copied under the lock because this runs on the receiving thread while the main thread may swap
  // the stack.
  TKVXServer server;
  std::string nickname;
  bool force;
  {
    std::lock_guard lock(FStackLock);
    framework = FCommFramework;
    qos = FQoSManager;
    server.Assign(FServer);
    nickname = FNickName;
    force = FForceConnect;
  }
  if (const auto context = GetApplicationContext()) context->SetLocalSessionID(ASessionID);
  UtilsLogDebug(this, "network layer Connection done with id %d", ASessionID);
  if (framework) framework->SetSiteID(ASessionID);
  if (qos) qos->SetID(ASessionID);
  UtilsLogDebug(this, "try to log with login %s", server.GetLogin());
  // The login result comes back to AuthenticateSuccess or AuthenticationFail, because this object
  // is the callback.
  if (auto client = Supports<IKVXCommFrameworkClient>(framework))
    client->Connect(server.GetLogin(), server.GetPassword(),
                    TKVXPtr<IKVXCommConnectionCallBack>(this), force, nickname);
}

void TKVXClientCommunicator::Connected() {
  UtilsLogDebug(this, "network layer connected");
  TKVXPtr<IKVXNetworkClient> network;
  {
    std::lock_guard lock(FStackLock);
    network = FNetworkClient;
  }
  const auto context = GetApplicationContext();
  if (context && network)
    CContextNetworkLayer.Add(*context, MakeKVX<TKVXString>(network->GetNetworkLayerName()));
}

void TKVXClientCommunicator::ConnectionFail(TKVXConnectionError AConnectionError,
                                            const std::string& AErrorMsg) {
  UtilsLogDebug(this, "TKVXClientCommunicator.ConnectionFail");
  FConnectionError = AConnectionError;
  FConnectionErrorMsg = AErrorMsg;
  // Timeouts and certificate errors raise the connection error event, and rejects raise a reject
  // with an unspecified code. Other errors are only recorded, then released. The matching handler
  // must be set, as the assertions enforce.
  if (AConnectionError == TKVXConnectionError::ceTimeout ||
      AConnectionError == TKVXConnectionError::ceCertificate) {
    KVX_ASSERT(FOnConnectionError, "5");
    FOnConnectionError(static_cast<IKVXClientCommunicator*>(this));
  } else if (AConnectionError == TKVXConnectionError::ceRejected) {
    KVX_ASSERT(FOnConnectRejected, "6");
    FOnConnectRejected(CRejectNotSpecified);
  }
  ReleaseStep();
}

void TKVXClientCommunicator::Disconnected() {
  // FImminentDisconnection is read when the queued call runs, not when it is queued. An expected
  // disconnection reports an empty string; any other reports CDisconnectionUnwanted.
  QueueOnMainThread([this] {
    if (FOnDisconnected)
      FOnDisconnected(FImminentDisconnection ? std::string() : CDisconnectionUnwanted);
  });
}

void TKVXClientCommunicator::AuthenticateSuccess() {
  // Clears the flag left by an earlier disconnection, so that a later unexpected drop is reported
  // as unwanted.
  FConnected = true;
  FImminentDisconnection = false;
  if (FOnConnected) FOnConnected(static_cast<IKVXClientCommunicator*>(this));
}

int32_t TKVXClientCommunicator::AuthErrCodeToRejectCode(TKVXAuthErrCode AAuthErrCode) {
  switch (AAuthErrCode) {
    // For example, a bad password and an unknown meeting both become CRejectAuthenticate; any code
    // not listed becomes CRejectNotSpecified.
    case TKVXAuthErrCode::aecInvalidLoginOrPassword:
    case TKVXAuthErrCode::aecNoMeetingOrNotInvited:
      return CRejectAuthenticate;
    case TKVXAuthErrCode::aecServerUnreachable:
      return CRejectAuthServerUnreachable;
    case TKVXAuthErrCode::aecAlreadyConnected:
      return CRejectAlreadyConnected;
    default:
      return CRejectNotSpecified;
  }
}

void TKVXClientCommunicator::AuthenticationFail(TKVXAuthErrCode AAuthErrCode) {
  const int32_t code = AuthErrCodeToRejectCode(AAuthErrCode);
  QueueOnMainThread([this, code] {
    if (FOnConnectRejected) FOnConnectRejected(code);
  });
}

void TKVXClientCommunicator::NetworkInactivityDetected() {
  UtilsLogWarning(this, "Disconnection because a network inactivity was detected");
  // Reuses the disconnection path, so it is reported as unwanted unless a disconnection was
  // already announced.
  Disconnected();
}

void TKVXClientCommunicator::Disconnect() {
  // Set first so that the Disconnected event this request triggers reports an expected
  // disconnection.
  FImminentDisconnection = true;
  TKVXPtr<IKVXCommFramework> framework;
  {
    std::lock_guard lock(FStackLock);
    framework = FCommFramework;
  }
  // The stack is kept; it is only torn down by the next connect, Finalize or the destructor.
  if (auto client = Supports<IKVXCommFrameworkClient>(framework)) client->Disconnect(FSessionID);
  FConnected = false;
}

std::string TKVXClientCommunicator::GetMyNickname() {
  std::lock_guard lock(FStackLock);
  return FNickName;
}

void TKVXClientCommunicator::SetBus(const TKVXPtr<IKVXBus>& AValue) {
  const TKVXPtr<IKVXBusReceiver> self(this);
  // Unsubscribes from the previous bus before replacing it, so this object is never subscribed to
  // two buses.
  if (FBus) FBus->UnSubscribe(self);
  FBus = AValue;
  if (FBus) FBus->Subscribe(self, CImminentDisconnectionChannel, false);
}

void TKVXClientCommunicator::BusMessageReceived(const TKVXPtr<IKVXInterface>&,
                                                const std::string& ASourceChannel) {
  // Marks the next disconnection as expected; the flag is atomic because this may run on any
  // thread.
  if (ASourceChannel == CImminentDisconnectionChannel) FImminentDisconnection = true;
}

void TKVXClientCommunicator::Send(TNetworkProtocol, TKVXMsgPriority APriority, TKVXBytes AMsg) {
  TKVXPtr<IKVXNetworkClient> network;
  {
    std::lock_guard lock(FStackLock);
    network = FNetworkClient;
  }
  // The protocol argument is not used; every message is sent reliably with the given priority.
  if (network) network->Send(std::move(AMsg), true, APriority);
}

void TKVXClientCommunicator::Finalize() {
  ReleaseStep();
  // The bus holds its receivers: waiting for the destructor would keep this object forever.
  if (FBus) FBus->UnSubscribe(TKVXPtr<IKVXBusReceiver>(this));
  FBus = nullptr;
}

void TKVXClientCommunicator::ReleaseStep() {
  // Only the manager this connection started: a later release (the destructor's, possibly
  // during the next connection) must not stop the next connection's calls. It is the main
  // thread's; a last release elsewhere leaves it alone.
  if (FCallManagerStarted && IsMainThread()) {
    // Cleared before Stop so that a second release in the same connection does not stop the
    // manager again.
    FCallManagerStarted = false;
    if (auto manager = ConnectionCallManager()) manager->Stop();
  }
  TKVXPtr<IKVXNetworkMonitor> qos;
  TKVXPtr<IKVXCommFramework> framework;
  TKVXPtr<IKVXNetworkClient> network;
  TKVXPtr<TKVXConnectionLink> link;
  {
    std::lock_guard lock(FStackLock);
    // Every stack member is taken under the lock and cleared, including the receiver, so Receive
    // and Send see nulls from then on.
    link = std::move(FLink);
    FLink = nullptr;
    qos = std::move(FQoSManager);
    framework = std::move(FCommFramework);
    network = std::move(FNetworkClient);
    FQoSManager = nullptr;
    FCommFramework = nullptr;
    FNetworkClient = nullptr;
    FCommMsgReceiver = nullptr;
  }
  // Cut before finalizing, so that network events raised while the stack shuts down no longer
  // reach this object.
  if (link) link->Cut();
  if (const auto context = GetApplicationContext()) {
    // Only our own entries: another connection's objects stay where they are.
    if (qos && context->GetContextObjectIntf(CQoSManagerName) == TKVXPtr<IKVXInterface>(qos))
      context->RemoveContextObject(CQoSManagerName);
    if (framework &&
        context->GetContextObjectIntf(CCommFrameWorkName) == TKVXPtr<IKVXInterface>(framework))
      context->RemoveContextObject(CCommFrameWorkName);
    if (network) CContextNetworkLayer.Remove(*context);
  }
  // Finalized outside the lock, because these calls may re-enter the communicator or block.
  FinalizeAndNil(qos);
  FinalizeAndNil(framework);
  FinalizeAndNil(network);
}

void TKVXClientCommunicator::QueueOnMainThread(std::function<void()> AProc) {
  // The call object holds this communicator as IKVXClientCommunicator, so the object outlives the
  // queued lambda that captures this.
  GetAsyncCallSender()->SendAsyncCall(
      TKVXPtr<IKVXAsyncCallReceiver>(MakeKVX<TQueuedCall>(
          TKVXPtr<IKVXInterface>(static_cast<IKVXClientCommunicator*>(this)), std::move(AProc))),
      TVariantArray{});
}

}  // namespace kvx
