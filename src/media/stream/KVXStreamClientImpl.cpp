/*
 * Implements a filter input. Receive and ChangeMedia look up the filter through its weak reference
 * on every call and pass on FInputID with each call. ConnectTo, Disconnect and
 * UnregisterAndDisconnect manage the single server reference. Server() gives a snapshot of that
 * reference, so the server is always called outside FLock.
 */
#include "media/stream/KVXStreamClientImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXStreamClient::TKVXStreamClient(int32_t AInputID,
                                   const TKVXPtr<IKVXMediaStreamsReceiver>& AStreamsReceiver)
    : FInputID(AInputID),
      FStreamsReceiver(AStreamsReceiver ? MakeWeakRef(AStreamsReceiver) : nullptr) {
  KVX_ASSERT(FStreamsReceiver, "nasr");
  KVX_ASSERT(FInputID >= 0, "ii");
}

TKVXPtr<IKVXStreamServer> TKVXStreamClient::Server() {
  std::lock_guard lock(FLock);
  return FStreamServer;
}

void TKVXStreamClient::Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) {
  KVX_ASSERT(AMediaSample, "nams");
  // If the filter no longer resolves, the sample is dropped.
  if (const auto receiver = FStreamsReceiver->GetAs<IKVXMediaStreamsReceiver>()) {
    // The flag is set before forwarding, so once one sample has been delivered, later drops for a
    // released filter are silent.
    FReceiveCalled.store(true, std::memory_order_relaxed);
    receiver->Receive(FInputID, AMediaSample);
  } else if (!FReceiveCalled.load(std::memory_order_relaxed)) {
    UtilsLogWarning(this, "Media filter (stream receiver) released too early!");
  }
}

void TKVXStreamClient::ChangeMedia(const TKVXPtr<IKVXProperties>& AMediaDescription,
                                   const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) {
  KVX_ASSERT(AMediaDescription, "namd");
  KVX_ASSERT(AInitMediaSamples, "naims");
  const auto receiver = FStreamsReceiver->GetAs<IKVXMediaStreamsReceiver>();
  // A missing filter is ignored. Only an explicit refusal leads to unregistering.
  if (!receiver || receiver->ChangeMedia(FInputID, AMediaDescription, AInitMediaSamples)) return;
  if (const auto server = Server()) server->UnRegisterClient(TKVXPtr<IKVXStreamClient>(this));
  UtilsLogWarning(this, "ChangeMedia() failed -> client disconnected");
}

void TKVXStreamClient::ConnectTo(const TKVXPtr<IKVXStreamServer>& AStreamServer) {
  {
    std::lock_guard lock(FLock);
    KVX_ASSERT(!FStreamServer, "assr");
    // The server is recorded before RegisterClient, so calls back into this client during
    // registration already see it through Server().
    FStreamServer = AStreamServer;
  }
  try {
    AStreamServer->RegisterClient(TKVXPtr<IKVXStreamClient>(this));
  } catch (...) {
    std::lock_guard lock(FLock);
    // The rollback only clears the reference if it still names this server; a Disconnect or
    // reconnect that happened meanwhile is kept.
    if (FStreamServer == AStreamServer) FStreamServer = nullptr;
    throw;
  }
}

void TKVXStreamClient::Disconnect() {
  std::lock_guard lock(FLock);
  FStreamServer = nullptr;
}

void TKVXStreamClient::UnregisterAndDisconnect() {
  const auto server = Server();
  if (!server) return;
  server->UnRegisterClient(TKVXPtr<IKVXStreamClient>(this));
  std::lock_guard lock(FLock);
  // The reference is cleared only if unchanged, so a ConnectTo made during the UnRegisterClient
  // call is kept.
  if (FStreamServer == server) FStreamServer = nullptr;
}

bool TKVXStreamClient::GetRemoteServerSiteID(int32_t& ASiteID) {
  // The client only counts as remote when its server is a comm proxy; a local server or no server
  // gives false.
  const auto proxy = Supports<IKVXInterfaceProxyCommClient>(Server());
  if (!proxy) return false;
  ASiteID = proxy->GetProxyServerAddress().SiteId;
  return true;
}

}  // namespace kvx
