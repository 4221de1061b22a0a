/*
 * Implements the HTTP/1.x network client. Connect builds a fresh client connection and net client
 * under FLock, arms the connecting time-out timer and blocks in the net client's Connect; success
 * switches to the disconnect-check timer. Fragments reach Receive, are size-checked per priority,
 * and are joined by FMsgCat in session 1 before going to the callback. FCallbackLock guards the
 * callback alone, and FConnectingLock lets Finalize abort a Connect that holds FLock. TearDown
 * clears both flags, detaches and destroys the net client, and disables both timers.
 */
#include "comm/network/tunnel/KVXHTTP1NetworkClientImpl.h"

#include <mutex>
#include <utility>

#include <fmt/printf.h>

#include "comm/KVXNetworkMonitor.h"
#include "comm/http/KVXIdExceptions.h"
#include "comm/message/KVXMsgCatImpl.h"
#include "comm/message/KVXMsgSplitter.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {
namespace {

// The only session id used with FMsgCat.
constexpr int32_t cSession = 1;

void CreateHTTP1NetworkClient(TKVXPtr<IKVXNetworkClient>& AClient) {
  AClient = MakeKVX<TKVXHTTP1NetworkClient>();
}

// Returns empty when the bag is missing, lacks the name or holds a value that cannot become text,
// so optional parameters never raise.
std::string TextParam(const TKVXPtr<IKVXProperties>& AParams, const char* AName) {
  if (!AParams || !AParams->ContainsParam(AName)) return {};
  try {
    return VariantToText(AParams->GetParam(AName));
  } catch (const EKVXException&) {
    return {};
  }
}

}  // namespace

void RegisterHTTP1NetworkClient() {
  // call_once makes the registration happen at most once, even from several threads.
  static std::once_flag once;
  std::call_once(
      once, [] { SetNetworkClientCreator(TKVXNetworkLayer::nlHTTP1, &CreateHTTP1NetworkClient); });
}

TKVXHTTP1NetworkClient::TKVXHTTP1NetworkClient()
    : FMsgCat(MakeKVX<TKVXMsgCat>(NewLockable())),
      FTimerConnectionProblems(
          std::make_unique<TKVXCommTimer>(cConnectionProblemsMs, [this] { ConnectionProblems(); })),
      FTimerCheckDisconnect(
          std::make_unique<TKVXCommTimer>(cCheckDisconnectMs, [this] { CheckDisconnect(); })) {
  // Added here once; Connect replaces it only after an overlong message.
  FMsgCat->AddSession(cSession);
}

TKVXHTTP1NetworkClient::~TKVXHTTP1NetworkClient() {
  // Set first, so a Receive or timer procedure running during teardown returns early.
  FFinalized = true;
  {
    std::lock_guard lock(FLock);
    TearDown();
  }
  // Their threads may be waiting for FLock: stopped with it free.
  FTimerConnectionProblems.reset();
  FTimerCheckDisconnect.reset();
}

void TKVXHTTP1NetworkClient::SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>& ACache) {
  std::lock_guard lock(FLock);
  FProxySettingsCache = ACache;
}

void TKVXHTTP1NetworkClient::SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& AMonitor) {
  std::lock_guard lock(FLock);
  FNetworkMonitor = AMonitor;
}

TKVXPtr<IKVXNetworkClientCallback> TKVXHTTP1NetworkClient::Callback() {
  std::lock_guard lock(FCallbackLock);
  return FClientCallback;
}

void TKVXHTTP1NetworkClient::Connect(const std::string& AAddress,
                                     const TKVXPtr<IKVXProperties>& AParams,
                                     const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) {
  TKVXPtr<IKVXNetworkClientCallback> previous;  // released after FLock, as in Finalize
  std::lock_guard lock(FLock);
  // Any earlier connection is torn down first, so Connect may be called again without a
  // Disconnect.
  TearDown();
  // The exchange clears the flag in the same step. Removing and re-adding session 1 drops the
  // fragments FMsgCat kept from the dropped message.
  if (FOverlong.exchange(false)) {  // the dropped message's start goes too
    FMsgCat->RemoveSession(cSession);
    FMsgCat->AddSession(cSession);
  }
  FAssembling[0] = FAssembling[1] = 0;
  FClientConnection = NewClientConnection();
  FNetClient = std::make_unique<TKVXNetClient>(std::string(), FProxySettingsCache);
  FNetClient->SetSecurityOverride(FSecurityOverride);
  FNetClient->SetMaxContentLength(FMaxContentLength);
  // The connection holds a non-owning pointer; TearDown clears it before the net client is
  // destroyed.
  FClientConnection->SetNetClient(FNetClient.get());
  // SetInterval also restarts any period already running.
  FTimerConnectionProblems->SetInterval(cConnectionProblemsMs);
  FTimerCheckDisconnect->SetInterval(cCheckDisconnectMs);
  {
    std::lock_guard callbackLock(FCallbackLock);
    previous = std::exchange(FClientCallback, AClientCallback);
  }
  TKVXServer server;
  server.SetTCPPort(ConnectionPortParam(AParams, cDefaultPort));
  server.SetLogin(TextParam(AParams, "login"));
  server.SetAddress(AAddress);
  // The timer procedure takes FLock, so it can report only after this Connect has released it.
  // After a raised connect, FConnecting stays true and the report comes again each period.
  FConnecting = true;
  FTimerConnectionProblems->SetEnabled(true);
  {
    std::lock_guard connectingLock(FConnectingLock);
    FConnectingNetClient = FNetClient.get();
  }
  // Clears FConnectingNetClient when its scope ends, also when the connect raises. From then on
  // Finalize no longer aborts this net client.
  struct TConnectingEnd {
    TKVXHTTP1NetworkClient& Self;
    ~TConnectingEnd() {
      std::lock_guard connectingLock(Self.FConnectingLock);
      Self.FConnectingNetClient = nullptr;
    }
  };
  try {
    bool connected;
    {
      TConnectingEnd end{*this};
      // Finalize may have run before the pointer was published and found nothing to abort; the
      // abort here makes the connect end at once.
      if (FFinalized) FNetClient->Abort();
      connected = FNetClient->Connect(
          TextParam(AParams, "nickname"), server, TKVXPtr<IKVXMsgReceiver>(this), FNetworkMonitor,
          TextParam(AParams, "osversion"), TextParam(AParams, "meetingid"));
    }
    if (FFinalized) {  // Finalize came meanwhile and cut the connect short: nobody to tell
      TearDown();
      return;
    }
    if (connected) {
      // The time-out timer stops and the 500 ms check starts. Connected is called with FLock still
      // held.
      FConnecting = false;
      FTimerConnectionProblems->SetEnabled(false);
      FChecking = true;
      FTimerCheckDisconnect->SetEnabled(true);
      if (AClientCallback) AClientCallback->Connected();
    } else {
      if (AClientCallback)
        AClientCallback->ConnectionFail(TKVXConnectionError::ceRejected, "Connect failed");
      // A rejected connect is torn down at once, unlike the raised case below.
      TearDown();
    }
  } catch (const std::exception& e) {
    if (FFinalized) {
      TearDown();
      return;
    }
    const std::string text =
        fmt::sprintf("Connect failed: %s %s", KVXClassName(typeid(e)), e.what());
    UtilsLogWarning(this, "%s", text);
    const auto* tls = dynamic_cast<const EIdOSSLUnderlyingCryptoError*>(&e);
    // A connect time-out is checked first. A TLS error whose reason is tfrOther falls through to
    // ceRejected with the exception text.
    if (dynamic_cast<const EIdConnectTimeout*>(&e)) {
      if (AClientCallback) AClientCallback->ConnectionFail(TKVXConnectionError::ceTimeout, text);
    } else if (tls && tls->Reason() != TKVXTLSFailureReason::tfrOther) {
      const std::string certificate = GetRSText("RSCertificateCheckFailed") + "\n\r\n\r" +
                                      GetRSText("RSCertificateCheckFailedAdvise") + " (" +
                                      GetRSText("RSServer") + ": " + AAddress + ")";
      if (AClientCallback)
        AClientCallback->ConnectionFail(TKVXConnectionError::ceCertificate, certificate);
      UtilsLogWarning(this, "%s", certificate);
    } else if (AClientCallback) {
      AClientCallback->ConnectionFail(TKVXConnectionError::ceRejected, text);
    }
    // The tunnel objects stay, and the time-out stays armed, until Disconnect or Finalize.
  }
}

void TKVXHTTP1NetworkClient::ConnectionProblems() {
  TKVXPtr<IKVXNetworkClientCallback> callback;
  {
    std::lock_guard lock(FLock);
    // The callback is fetched under FLock but called after the lock is released.
    if (!FConnecting || FFinalized) return;
    callback = Callback();
  }
  if (callback) callback->ConnectionFail(TKVXConnectionError::ceTimeout, "Timeout error");
}

void TKVXHTTP1NetworkClient::CheckDisconnect() {
  TKVXPtr<IKVXNetworkClientCallback> callback;
  {
    std::lock_guard lock(FLock);
    if (!FChecking || FFinalized || !FClientConnection) return;
    TKVXNetClient* client = FClientConnection->GetNetClient();
    // Reports each time the check runs while the net client is not connected or a message was
    // overlong, so Disconnected can come every 500 ms.
    if (FOverlong || (client && !client->GetConnected())) callback = Callback();
  }
  if (callback) callback->Disconnected();
}

void TKVXHTTP1NetworkClient::TearDown() {
  FConnecting = false;
  FChecking = false;
  if (FClientConnection) FClientConnection->SetNetClient(nullptr);
  try {
    // Destroying the net client may raise; the warning is logged and teardown goes on, so the
    // timers are still disabled.
    FNetClient.reset();
  } catch (const std::exception&) {
    UtilsLogWarning(this, "%s", "Exception into NetworkClient destroy");
  }
  FClientConnection = nullptr;
  // SetEnabled does not wait for a running procedure; the cleared flags make such a procedure
  // return without reporting.
  FTimerConnectionProblems->SetEnabled(false);
  FTimerCheckDisconnect->SetEnabled(false);
}

void TKVXHTTP1NetworkClient::Disconnect() {
  std::lock_guard lock(FLock);
  TearDown();
}

void TKVXHTTP1NetworkClient::Finalize() {
  FFinalized = true;
  TKVXPtr<IKVXNetworkClientCallback> old;  // released after the locks
  {
    std::lock_guard callbackLock(FCallbackLock);
    // Taken out first, so Receive and the timers get null from Callback from now on.
    old = std::move(FClientCallback);
  }
  {
    // A Connect holds FLock through the tunnel's exchanges: it is cut short and tears down
    // itself once it sees the finalization.
    std::lock_guard connectingLock(FConnectingLock);
    if (FConnectingNetClient) {
      FConnectingNetClient->Abort();
      return;
    }
  }
  // Taken only after FConnectingLock is released. Connect's TConnectingEnd takes FConnectingLock
  // while holding FLock, so taking both in the other order here would deadlock.
  std::lock_guard lock(FLock);
  TearDown();
}

void TKVXHTTP1NetworkClient::Send(TKVXBytes AData) {
  // Defaults to reliable and high priority.
  Send(std::move(AData), true, TKVXMsgPriority::mpHigh);
}

void TKVXHTTP1NetworkClient::Send(TKVXBytes AData, bool, TKVXMsgPriority APriority) {
  std::lock_guard lock(FLock);
  // Without a connection the data is dropped with nothing reported; the reliability flag plays no
  // part.
  if (FClientConnection)
    FClientConnection->Send(TNetworkProtocol::npTCP, APriority, std::move(AData));
}

void TKVXHTTP1NetworkClient::Send(TKVXBytes AData, int64_t, bool AReliable,
                                  TKVXMsgPriority APriority) {
  // The logical channel is ignored.
  Send(std::move(AData), AReliable, APriority);
}

bool TKVXHTTP1NetworkClient::FitsReassembly(const TKVXBytes& AData) {
  using namespace MsgFragmentMarker;
  // Empty data, and data starting with none of the four markers, pass without being counted.
  if (AData.empty()) return true;
  const uint8_t marker = AData[0];
  if (marker != CHighMore && marker != CHighLast && marker != CNormalMore && marker != CNormalLast)
    return true;
  // Index 0 counts high-priority fragments and index 1 normal ones, without the marker byte.
  // Example, FMaxMessageSize 1000: two 601-byte fragments, CHighMore then CHighLast, count 600 and
  // then 1200, which makes the message overlong.
  size_t& assembling = FAssembling[marker == CHighMore || marker == CHighLast ? 0 : 1];
  assembling += AData.size() - 1;
  if (assembling > FMaxMessageSize) {
    UtilsLogError(this, "Message over %zu bytes (%zu so far): connection dropped", FMaxMessageSize,
                  assembling);
    FOverlong = true;
    return false;
  }
  // The last fragment resets its priority's count for the next message.
  if (marker == CHighLast || marker == CNormalLast) assembling = 0;
  return true;
}

void TKVXHTTP1NetworkClient::Receive(TKVXBytes AData) {
  // Once FOverlong is set, every later fragment is dropped until Connect clears it, and
  // CheckDisconnect reports the loss. The callback is read under FCallbackLock only.
  if (FFinalized || FOverlong || !FitsReassembly(AData)) return;
  const TKVXPtr<IKVXNetworkClientCallback> callback = Callback();
  // HandleMsg returns empty until a message is complete.
  TKVXBytes message = FMsgCat->HandleMsg(std::move(AData), cSession);
  if (!message.empty() && callback) callback->Receive(std::move(message));
}

}  // namespace kvx
