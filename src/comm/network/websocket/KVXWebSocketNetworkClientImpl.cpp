/*
 * Adapts the WebSocket manager to the network client interface: each message sent becomes one
 * binary frame, and each binary frame received goes to the owner's Receive. The manager's handlers
 * capture only the shared TEvents, which holds the owner's callback, the monitor and a flag that
 * turns any loss (error, close or refused parameters) into a single Disconnected per Connect.
 * Connect installs the callback before it starts the manager; Finalize and the destructor clear
 * it, so later events reach no one.
 */
#include "comm/network/websocket/KVXWebSocketNetworkClientImpl.h"

#include <mutex>

#include "comm/KVXNetworkMonitor.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

// What the manager's handlers reach: the owner's callback and the monitor, so that the manager
// (owned by the client) holds no reference to the client.
struct TKVXWebSocketNetworkClient::TEvents {
  // Held only to copy or set these fields, never while the owner is called.
  std::mutex Lock;
  TKVXPtr<IKVXNetworkClientCallback> Callback;
  TKVXPtr<IKVXNetworkMonitor> Monitor;
  bool DisconnectReported = true;  // until a connection is asked for

  TKVXPtr<IKVXNetworkClientCallback> GetCallback() {
    std::lock_guard lock(Lock);
    return Callback;
  }
  // ANewConnection: the next loss is reported again. The old callback is released after the
  // lock: its release may wait for a thread that is sending, and sending takes the lock.
  void SetCallback(TKVXPtr<IKVXNetworkClientCallback> ACallback, bool ANewConnection) {
    {
      std::lock_guard lock(Lock);
      // Swap leaves the old callback in ACallback, and the line after the block then drops it
      // outside the lock.
      Callback.Swap(ACallback);
      if (ANewConnection) DisconnectReported = false;
    }
    ACallback = nullptr;
  }
  void ReportDisconnected() {
    TKVXPtr<IKVXNetworkClientCallback> callback;
    {
      std::lock_guard lock(Lock);
      // A connection that opened and then failed gives Error followed by Closed, and both handlers
      // come here; the flag lets the owner hear only the first.
      if (DisconnectReported) return;
      DisconnectReported = true;
      callback = Callback;
    }
    // Called without the lock, so that the owner may call Connect or Send from inside
    // Disconnected.
    if (callback) callback->Disconnected();
  }
};

namespace {

void CreateWebSocketNetworkClient(TKVXPtr<IKVXNetworkClient>& AClient) {
  AClient = MakeKVX<TKVXWebSocketNetworkClient>();
}

std::string OptionalText(const TKVXPtr<IKVXProperties>& AParams, const char* AName) {
  // A null AParams and a missing name both give an empty text.
  return AParams ? VariantToText(AParams->GetOptionalParam(AName, std::string())) : std::string();
}

}  // namespace

void RegisterWebSocketNetworkClient() {
  static std::once_flag once;
  // call_once makes repeated or concurrent registrations install the creator only once.
  std::call_once(once, [] {
    SetNetworkClientCreator(TKVXNetworkLayer::nlWebSocket, &CreateWebSocketNetworkClient);
  });
}

std::string BuildWebSocketQuery(const TKVXPtr<IKVXProperties>& AParams) {
  // With no parameters the result is "?meetingid=&nickname=&login="; the manager then sends it as
  // "/?meetingid=...".
  return "?meetingid=" + EncodeConnectionQueryValue(OptionalText(AParams, "meetingid")) +
         "&nickname=" + EncodeConnectionQueryValue(OptionalText(AParams, "nickname")) +
         "&login=" + EncodeConnectionQueryValue(OptionalText(AParams, "login"));
}

TKVXWebSocketNetworkClient::TKVXWebSocketNetworkClient()
    : TKVXWebSocketNetworkClient(NewWebSocketManager(nullptr)) {}

TKVXWebSocketNetworkClient::TKVXWebSocketNetworkClient(
    TKVXPtr<IKVXWebSocketManager> AWebSocketManager)
    : FEvents(std::make_shared<TEvents>()), FWebSocketManager(std::move(AWebSocketManager)) {
  KVX_ASSERT(FWebSocketManager, "wsm");
  // No text handler is set below, so text frames from the server reach no one.
  FWebSocketManager->DisableTLS();
  FWebSocketManager->DisableEventInMainThread();
  FWebSocketManager->UseQueueToSend();
  FWebSocketManager->SetOnConnect([events = FEvents] {
    if (auto callback = events->GetCallback()) callback->Connected();
  });
  FWebSocketManager->SetOnDisconnect([events = FEvents] { events->ReportDisconnected(); });
  FWebSocketManager->SetOnBinaryData([events = FEvents](const TKVXBytes& AData) {
    if (auto callback = events->GetCallback()) callback->Receive(AData);
  });
  FWebSocketManager->SetOnError(
      [events = FEvents](const std::string&) { events->ReportDisconnected(); });
}

TKVXWebSocketNetworkClient::~TKVXWebSocketNetworkClient() { Finalize(); }

void TKVXWebSocketNetworkClient::SetNetworkMonitor(
    const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) {
  std::lock_guard lock(FEvents->Lock);
  FEvents->Monitor = ANetworkMonitor;
}

void TKVXWebSocketNetworkClient::Connect(
    const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
    const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) {
  // The callback is set and the loss flag rearmed before the manager starts, so even a quick
  // failure reports to this callback.
  FEvents->SetCallback(AClientCallback, true);
  const std::string query = BuildWebSocketQuery(AParams);
  UtilsLogWarning(this, "TKVXWebSocketNetworkClient.Connect: the WebSocket layer is not encrypted");
  UtilsLogDebug(this, "Connect by websocket to %s", query);
  // The bag's "port" entry, else 8443; the manager refuses anything outside 1..65535.
  const int port = ConnectionPortParam(AParams, CDefaultPort);
  FWebSocketManager->Connect(AAddress, query, port);
  // The manager refuses these with a warning and no event: the owner must still hear of it.
  if (AAddress.empty() || port <= 0 || port > 65535) FEvents->ReportDisconnected();
}

void TKVXWebSocketNetworkClient::Disconnect() { FWebSocketManager->Disconnect(); }

void TKVXWebSocketNetworkClient::Send(TKVXBytes AData) {
  Send(std::move(AData), 0, true, TKVXMsgPriority::mpHigh);
}

void TKVXWebSocketNetworkClient::Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) {
  Send(std::move(AData), 0, AReliable, APriority);
}

void TKVXWebSocketNetworkClient::Send(TKVXBytes AData, int64_t, bool, TKVXMsgPriority) {
  TKVXPtr<IKVXNetworkMonitor> monitor;
  {
    std::lock_guard lock(FEvents->Lock);
    monitor = FEvents->Monitor;
  }
  // The monitor sees every message before the manager is asked to write it, including messages the
  // manager then drops because it is not connected.
  if (monitor) monitor->HandlePushMsgInQueue(AData);
  FWebSocketManager->WriteBinary(AData);
}

// Only the callback is released; the manager and its connection stay, later events find no
// callback, and DisconnectReported is left as it is.
void TKVXWebSocketNetworkClient::Finalize() { FEvents->SetCallback(nullptr, false); }

}  // namespace kvx
