/*
 * Connects over QUIC first and falls back to HTTP/1.x. It wraps one client of each layer, passes
 * itself to both as their callback and forwards their events to the owner's callback. Connect
 * records the target and starts QUIC; a QUIC failure starts HTTP/1.x on a separate thread, and a
 * failure reaches the owner only after QUIC has already failed. The client that reports Connected,
 * or first delivers data, becomes the selected one for Disconnect, Send and GetNetworkLayerName,
 * which do nothing or return empty before that. No callback or inner client is called while FLock
 * is held.
 */
#include "comm/network/auto/KVXAutoNetworkClientImpl.h"

#include <utility>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadBase.h"

namespace kvx {

namespace {

void CreateAutoNetworkClient(TKVXPtr<IKVXNetworkClient>& AClient) {
  const TKVXPtr<IKVXNetworkClientFactory> factory = NewNetworkClientFactory();
  // Both clients come from the factory, so if either layer has no creator, its exception ends this
  // creator and no auto client is made.
  TKVXPtr<IKVXNetworkClient> quic = factory->CreateNetworkClientFactory(TKVXNetworkLayer::nlQuic);
  TKVXPtr<IKVXNetworkClient> http1 = factory->CreateNetworkClientFactory(TKVXNetworkLayer::nlHTTP1);
  AClient = MakeKVX<TKVXAutoNetworkClient>(std::move(quic), std::move(http1));
}

}  // namespace

void RegisterAutoNetworkClient() {
  static std::once_flag once;
  // call_once lets this run from any number of calls, possibly on several threads, while the slot
  // is set once.
  std::call_once(
      once, [] { SetNetworkClientCreator(TKVXNetworkLayer::nlAuto, &CreateAutoNetworkClient); });
}

TKVXAutoNetworkClient::TKVXAutoNetworkClient(TKVXPtr<IKVXNetworkClient> AQuicNetworkClient,
                                             TKVXPtr<IKVXNetworkClient> AHtt1NetworkClient)
    : FQuicNetworkClient(std::move(AQuicNetworkClient)),
      FHtt1NetworkClient(std::move(AHtt1NetworkClient)) {
  KVX_ASSERT(FQuicNetworkClient, "naqnc");
  KVX_ASSERT(FHtt1NetworkClient, "naqnc");
}

TKVXPtr<IKVXNetworkClient> TKVXAutoNetworkClient::Selected() {
  std::lock_guard lock(FLock);
  return FSelectedNetworkClient;
}

TKVXPtr<IKVXNetworkClientCallback> TKVXAutoNetworkClient::Callback() {
  std::lock_guard lock(FLock);
  return FClientCallback;
}

void TKVXAutoNetworkClient::SetProxytSettings(
    const TKVXPtr<IKVXProxySettingsCache>& AProxySettingsCache) {
  FQuicNetworkClient->SetProxytSettings(AProxySettingsCache);
  FHtt1NetworkClient->SetProxytSettings(AProxySettingsCache);
}

void TKVXAutoNetworkClient::SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) {
  FQuicNetworkClient->SetNetworkMonitor(ANetworkMonitor);
  FHtt1NetworkClient->SetNetworkMonitor(ANetworkMonitor);
}

void TKVXAutoNetworkClient::Connect(const std::string& AAddress,
                                    const TKVXPtr<IKVXProperties>& AParams,
                                    const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) {
  TKVXPtr<IKVXNetworkClientCallback> previous;  // released after the lock, as in Finalize
  {
    std::lock_guard lock(FLock);
    // The previous callback is swapped out under the lock and dropped when this method returns,
    // outside the lock.
    previous = std::exchange(FClientCallback, AClientCallback);
    FAddress = AAddress;
    FParams = AParams;
    // Each Connect restarts the sequence with QUIC, whatever an earlier connection chose.
    FQuicAttempt = true;
  }
  UtilsLogInfo(this, "attempt to connect with quic transport layer");
  FQuicNetworkClient->Connect(AAddress, AParams, TKVXPtr<IKVXNetworkClientCallback>(this));
}

void TKVXAutoNetworkClient::Disconnect() {
  if (auto selected = Selected()) selected->Disconnect();
}

// Before any client is selected, packets are dropped without notice.
void TKVXAutoNetworkClient::Send(TKVXBytes AData) {
  if (auto selected = Selected()) selected->Send(std::move(AData));
}

void TKVXAutoNetworkClient::Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) {
  if (auto selected = Selected()) selected->Send(std::move(AData), AReliable, APriority);
}

void TKVXAutoNetworkClient::Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
                                 TKVXMsgPriority APriority) {
  if (auto selected = Selected())
    selected->Send(std::move(AData), ALogicalChannel, AReliable, APriority);
}

std::string TKVXAutoNetworkClient::GetNetworkLayerName() {
  auto selected = Selected();
  return selected ? selected->GetNetworkLayerName() : std::string();
}

void TKVXAutoNetworkClient::Connected() {
  bool quic;
  TKVXPtr<IKVXNetworkClientCallback> callback;
  {
    std::lock_guard lock(FLock);
    quic = FQuicAttempt;
    // The flag tells which client is trying: it is true while QUIC is and false once the fallback
    // has started, so this picks the client that reported.
    FSelectedNetworkClient = quic ? FQuicNetworkClient : FHtt1NetworkClient;
    callback = FClientCallback;
  }
  UtilsLogInfo(
      this, quic ? "connected with quic transport layer" : "connected with http1 transport layer");
  if (callback) callback->Connected();
}

void TKVXAutoNetworkClient::ConnectionFail(TKVXConnectionError AConnectionError,
                                           const std::string& AErrorMsg) {
  bool quic;
  std::string address;
  TKVXPtr<IKVXProperties> params;
  TKVXPtr<IKVXNetworkClientCallback> callback;
  {
    std::lock_guard lock(FLock);
    quic = FQuicAttempt;
    // The flag is cleared before the fallback starts, so the HTTP/1.x client's own failure takes
    // the other branch and reaches the owner.
    FQuicAttempt = false;
    address = FAddress;
    params = FParams;
    callback = FClientCallback;
  }
  if (quic) {
    UtilsLogWarning(this, "quic transport layer connection fail so try with http1 transport layer");
    UtilsLogInfo(this, "attempt to connect with http1 transport layer");
    // The owner hears nothing of the QUIC failure; it sees only the outcome of the HTTP/1.x
    // attempt.
    StartFallback(address, params);
    return;
  }
  UtilsLogWarning(this, "http1 transport layer connection fail");
  if (callback) callback->ConnectionFail(AConnectionError, AErrorMsg);
}

void TKVXAutoNetworkClient::Disconnected() {
  if (auto callback = Callback()) callback->Disconnected();
}

void TKVXAutoNetworkClient::Receive(TKVXBytes AData) {
  TKVXPtr<IKVXNetworkClientCallback> callback;
  {
    std::lock_guard lock(FLock);
    // A client that delivers data is up even while its connected report is still on its way:
    // the answer to the first packet (the authentication) must go to it, not be dropped.
    if (!FSelectedNetworkClient)
      FSelectedNetworkClient = FQuicAttempt ? FQuicNetworkClient : FHtt1NetworkClient;
    callback = FClientCallback;
  }
  if (callback) callback->Receive(std::move(AData));
}

void TKVXAutoNetworkClient::StartFallback(const std::string& AAddress,
                                          const TKVXPtr<IKVXProperties>& AParams) {
  std::thread previous;
  {
    std::lock_guard lock(FLock);
    // After Finalize no fallback starts, so no new thread calls into the finalized clients.
    if (FFinalized) return;
    previous = std::move(FFallback);
  }
  if (previous.joinable()) previous.join();  // an earlier Connect's, finished by now
  // The thread holds a reference that keeps this object alive until the HTTP/1.x Connect returns.
  // Its exceptions are logged, because an uncaught exception on a std::thread would end the
  // program.
  std::thread fallback([self = TKVXPtr<TKVXAutoNetworkClient>(this), AAddress, AParams] {
    SetCurrentThreadName("HTTP1 fallback");
    try {
      self->FHtt1NetworkClient->Connect(AAddress, AParams,
                                        TKVXPtr<IKVXNetworkClientCallback>(self.get()));
    } catch (const std::exception& e) {
      UtilsLogWarning(self.get(), "http1 transport layer connect raised: %s", e.what());
    }
  });
  std::lock_guard lock(FLock);
  // The thread is stored under the lock for the next StartFallback or for the destructor to join.
  FFallback = std::move(fallback);
}

void TKVXAutoNetworkClient::Finalize() {
  {
    std::lock_guard lock(FLock);
    // This is set first, so a QUIC failure reported during the inner finalizations starts no
    // fallback.
    FFinalized = true;
  }
  // The inner clients are finalized outside the lock, so an event they report meanwhile can still
  // take it.
  FinalizeIntf(FQuicNetworkClient);
  FinalizeIntf(FHtt1NetworkClient);
  TKVXPtr<IKVXNetworkClientCallback> old;  // released after the lock
  std::lock_guard lock(FLock);
  old = std::move(FClientCallback);
}

TKVXAutoNetworkClient::~TKVXAutoNetworkClient() {
  if (!FFallback.joinable()) return;
  // The fallback holds a reference while it runs: the last one goes on that thread, or after.
  if (FFallback.get_id() == std::this_thread::get_id())
    FFallback.detach();
  else
    FFallback.join();
}

}  // namespace kvx
