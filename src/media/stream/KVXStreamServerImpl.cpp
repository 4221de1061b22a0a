/*
 * Fans a filter output's samples out to registered clients through two lists. Registration puts a
 * client in the waiting list. A sync-point sample moves all waiting clients to the sending list. A
 * description change sends every client back to waiting. FLock serializes these steps. The remote
 * variant also drops a leaving site's clients and passes the unreliable-call hint on to its
 * sending list.
 */
#include "media/stream/KVXStreamServerImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXStreamServer::TKVXStreamServer(int32_t AOutputID,
                                   TKVXPtr<IKVXStreamClientList> AStreamClientWaitingList,
                                   TKVXPtr<IKVXStreamClientList> AStreamClientSendingList,
                                   const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource)
    : FOutputID(AOutputID),
      FMediaStreamsSource(AMediaStreamsSource ? MakeWeakRef(AMediaStreamsSource) : nullptr),
      FStreamClientWaitingList(std::move(AStreamClientWaitingList)),
      FStreamClientSendingList(std::move(AStreamClientSendingList)) {
  KVX_ASSERT(FStreamClientWaitingList, "nawl");
  KVX_ASSERT(FStreamClientSendingList, "nasl");
  KVX_ASSERT(FOutputID >= 0, "ioid");
}

void TKVXStreamServer::Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) {
  KVX_ASSERT(AMediaSample, "nams");
  std::lock_guard lock(FLock);
  // The move comes before the send, so a waiting client's first sample is this sync point. For
  // example, a client that registers after sample 5 skips the non-sync samples 6 and 7 and starts
  // with sync sample 8.
  if (AMediaSample->IsSyncPoint())
    FStreamClientWaitingList->MoveAllItemsTo(FStreamClientSendingList);
  FStreamClientSendingList->Receive(AMediaSample);
}

void TKVXStreamServer::ChangeMedia(const TKVXPtr<IKVXProperties>& AMediaDescription,
                                   const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) {
  std::lock_guard lock(FLock);
  FLastMediaDescription = AMediaDescription;
  FLastInitMediaSamples = AInitMediaSamples;
  // Sending clients go back to waiting first, so one ChangeMedia on the waiting list reaches every
  // client. Each client then waits for a sync point that follows the new description.
  FStreamClientSendingList->MoveAllItemsTo(FStreamClientWaitingList);
  FStreamClientWaitingList->ChangeMedia(AMediaDescription, AInitMediaSamples);
}

void TKVXStreamServer::RegisterClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  {
    std::lock_guard lock(FLock);
    const bool waiting = FStreamClientWaitingList->IndexOf(AStreamClient) >= 0;
    const bool sending = FStreamClientSendingList->IndexOf(AStreamClient) >= 0;
    // A repeated registration from a proxy client comes from another site and is only logged. A
    // repeated local registration reaches the assertions below instead.
    if ((waiting || sending) && Supports<IKVXInterfaceProxyCommClient>(AStreamClient)) {
      UtilsLogWarning(this, "TKVXStreamServer.RegisterClient: %s registered twice, dropped",
                      GetLastRemoteCallerAddress().ToString());
      return;
    }
    KVX_ASSERT(!waiting, "aiwl");
    KVX_ASSERT(!sending, "aisl");
    FStreamClientWaitingList->AddStreamClient(AStreamClient);
    // This happens only when both parts are known; before the first ChangeMedia, a new client gets
    // no description here.
    if (FLastMediaDescription && FLastInitMediaSamples)
      AStreamClient->ChangeMedia(FLastMediaDescription, FLastInitMediaSamples);
  }
  // When the source is nil or gone, no sync point is asked for, and the client waits until a
  // sync-point sample arrives anyway.
  if (const auto source = WeakRefGetAs<IKVXMediaStreamsSource>(FMediaStreamsSource))
    source->AskSyncPoint(FOutputID);
}

void TKVXStreamServer::UnRegisterClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  std::lock_guard lock(FLock);
  FStreamClientWaitingList->RemoveStreamClient(AStreamClient);
  FStreamClientSendingList->RemoveStreamClient(AStreamClient);
  if (const auto connectable = Supports<IKVXConnectableStreamClient>(AStreamClient))
    connectable->Disconnect();
}

bool TKVXStreamServer::HasRegisteredClient() {
  std::lock_guard lock(FLock);
  return FStreamClientWaitingList->Count() > 0 || FStreamClientSendingList->Count() > 0;
}

TKVXRemoteStreamServer::TKVXRemoteStreamServer(
    int32_t AOutputID, TKVXPtr<IKVXStreamClientList> AStreamClientWaitingList,
    TKVXPtr<IKVXStreamClientList> AStreamClientSendingList,
    const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource, TKVXMsgPriority AMsgPriority)
    : TKVXStreamServer(AOutputID, std::move(AStreamClientWaitingList),
                       std::move(AStreamClientSendingList), AMediaStreamsSource) {
  SetRemoteCallPriority(AMsgPriority);
}

void TKVXRemoteStreamServer::UserDisconnected(int32_t ASessionID) {
  TKVXStreamServer::UserDisconnected(ASessionID);
  std::lock_guard lock(FLock);
  // The session id is passed as RemoveAll's site id. The base handler has already run before this,
  // without the server's lock.
  FStreamClientWaitingList->RemoveAll(ASessionID);
  FStreamClientSendingList->RemoveAll(ASessionID);
}

void TKVXRemoteStreamServer::NextCallIsUnreliable() {
  std::lock_guard lock(FLock);
  if (const auto control = Supports<IKVXNetworkLayerControl>(FStreamClientSendingList))
    control->NextCallIsUnreliable();
}

}  // namespace kvx
