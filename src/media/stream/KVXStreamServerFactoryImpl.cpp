/*
 * Builds stream servers: the local factory gives each server two plain local lists, and the remote
 * factory gives each server two combined local-and-remote lists, each list over its own multicast
 * proxy at the chosen priority. It then registers the server for participant changes. A server
 * moves clients between its waiting and sending lists, so the two must always be separate objects.
 */
#include "media/stream/KVXStreamServerFactoryImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"
#include "media/stream/KVXStreamClientListImpl.h"
#include "media/stream/KVXStreamServerImpl.h"

namespace kvx {

TKVXPtr<IKVXStreamServer> TKVXLocalStreamServerFactory::CreateStreamServer(
    int32_t AOutputID, const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource) {
  // Two separate lists are needed, because moving a list's clients into that same list is asserted
  // against.
  return MakeKVX<TKVXStreamServer>(AOutputID, MakeKVX<TKVXStreamClientListLocal>(),
                                   MakeKVX<TKVXStreamClientListLocal>(), AMediaStreamsSource);
}

TKVXRemoteStreamServerFactory::TKVXRemoteStreamServerFactory(
    TKVXPtr<IKVXInterfaceProxyCommClientFactory> AInterfaceProxyCommClientFactory,
    TKVXPtr<IKVXConnectedUserList> AConnectedUserList)
    : FInterfaceProxyCommClientFactory(std::move(AInterfaceProxyCommClientFactory)),
      FConnectedUserList(std::move(AConnectedUserList)) {
  KVX_ASSERT(FInterfaceProxyCommClientFactory, "na");
  KVX_ASSERT(FConnectedUserList, "ul");
}

TKVXPtr<IKVXStreamServer> TKVXRemoteStreamServerFactory::CreateStreamServer(
    int32_t AOutputID, const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource) {
  return CreateRemoteStreamServer(AOutputID, AMediaStreamsSource, TKVXMsgPriority::mpNormal);
}

TKVXPtr<IKVXStreamClientList> TKVXRemoteStreamServerFactory::NewLocalAndRemoteList(
    TKVXMsgPriority AMsgPriority) {
  // Each call makes a new multicast proxy, so the waiting list and the sending list each multicast
  // only to the proxies they hold.
  const auto multicast = FInterfaceProxyCommClientFactory->CreateMultiCastProxyClient(
      IKVXStreamClient::IID, AMsgPriority);
  const auto remote =
      MakeKVX<TKVXStreamClientListRemote>(MakeKVX<TKVXStreamClientListLocal>(), multicast);
  return MakeKVX<TKVXStreamClientListLocalAndRemote>(MakeKVX<TKVXStreamClientListLocal>(), remote);
}

TKVXPtr<IKVXStreamServer> TKVXRemoteStreamServerFactory::CreateRemoteStreamServer(
    int32_t AOutputID, const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource,
    TKVXMsgPriority AMsgPriority) {
  auto waiting = NewLocalAndRemoteList(AMsgPriority);
  auto sending = NewLocalAndRemoteList(AMsgPriority);
  const auto server = MakeKVX<TKVXRemoteStreamServer>(
      AOutputID, std::move(waiting), std::move(sending), AMediaStreamsSource, AMsgPriority);
  // This registration is what brings UserDisconnected to the server, which then drops the leaving
  // site's clients from both lists.
  FConnectedUserList->RegisterChangeListener(TKVXPtr<IKVXConnectedUserChangeAware>(server));
  return server;
}

}  // namespace kvx
