#pragma once
// The two stream-server factories: outputs for this process only, and outputs that other sites
// may receive, whose servers follow the participants. Any thread.

#include "comm/remote/KVXConnectedUserList.h"
#include "media/stream/KVXMediaStreams.h"

namespace kvx {

class TKVXLocalStreamServerFactory : public TKVXInterfacedObject,
                                     public virtual IKVXStreamServerFactory {
 public:
  // A server over two new local lists.
  TKVXPtr<IKVXStreamServer> CreateStreamServer(
      int32_t AOutputID, const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource) override;
};

class TKVXRemoteStreamServerFactory : public TKVXInterfacedObject,
                                      public virtual IKVXRemoteStreamServerFactory {
 public:
  // Assertions "na", "ul".
  TKVXRemoteStreamServerFactory(
      TKVXPtr<IKVXInterfaceProxyCommClientFactory> AInterfaceProxyCommClientFactory,
      TKVXPtr<IKVXConnectedUserList> AConnectedUserList);

  // At normal priority.
  TKVXPtr<IKVXStreamServer> CreateStreamServer(
      int32_t AOutputID, const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource) override;
  // Waiting and sending lists each over a multicast proxy at AMsgPriority; the server listens
  // to the connected-user list (held weakly there).
  TKVXPtr<IKVXStreamServer> CreateRemoteStreamServer(
      int32_t AOutputID, const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource,
      TKVXMsgPriority AMsgPriority) override;

 private:
  TKVXPtr<IKVXStreamClientList> NewLocalAndRemoteList(TKVXMsgPriority AMsgPriority);

  const TKVXPtr<IKVXInterfaceProxyCommClientFactory> FInterfaceProxyCommClientFactory;
  const TKVXPtr<IKVXConnectedUserList> FConnectedUserList;
};

}  // namespace kvx
