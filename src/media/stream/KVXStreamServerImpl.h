#pragma once
// Stream servers: the output of a filter. A sample goes to every client of the sending list;
// a client waits in the waiting list from its registration, or from a description change, until
// the next sync point, and gets the last description first. Any thread: the server's re-entrant
// lock is held across fan-out, description change, registration (not the sync-point request
// that follows it) and unregistration; the lists lock inside it, then the clients.

#include <mutex>

#include "comm/remote/KVXRemotableObject.h"
#include "foundation/object/KVXWeakRef.h"
#include "media/stream/KVXMediaStreams.h"

namespace kvx {

class TKVXStreamServer : public TKVXUserRemotableObject,
                         public virtual IKVXStreamClient,
                         public virtual IKVXLocalStreamServer,
                         public virtual IKVXStreamServer {
 public:
  // Assertions "nawl", "nasl", "ioid"; the source is held weakly (nil: no sync-point requests).
  TKVXStreamServer(int32_t AOutputID, TKVXPtr<IKVXStreamClientList> AStreamClientWaitingList,
                   TKVXPtr<IKVXStreamClientList> AStreamClientSendingList,
                   const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource);

  // A sync point first moves the waiting clients to the sending list (assertion "nams").
  void Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) override;
  // Kept as the last description; every client waits again and receives it.
  void ChangeMedia(const TKVXPtr<IKVXProperties>& AMediaDescription,
                   const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) override;
  // Assertions "aiwl", "aisl" for a local client already registered; another site's repeated
  // registration is logged and dropped (outside input).
  void RegisterClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  // Also tells a connectable client to disconnect, registered or not.
  void UnRegisterClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  bool HasRegisteredClient() override;

 protected:
  std::recursive_mutex FLock;
  const int32_t FOutputID;
  const TKVXPtr<IKVXWeakRef> FMediaStreamsSource;
  TKVXPtr<IKVXProperties> FLastMediaDescription;
  TKVXPtr<IKVXMediaSampleQueue> FLastInitMediaSamples;
  const TKVXPtr<IKVXStreamClientList> FStreamClientWaitingList;
  const TKVXPtr<IKVXStreamClientList> FStreamClientSendingList;
};

// An output whose samples may go to other sites: clients of a site that leaves go with it.
class TKVXRemoteStreamServer : public TKVXStreamServer,
                               public virtual IKVXRemoteStreamServer,
                               public virtual IKVXNetworkLayerControl {
 public:
  TKVXRemoteStreamServer(int32_t AOutputID, TKVXPtr<IKVXStreamClientList> AStreamClientWaitingList,
                         TKVXPtr<IKVXStreamClientList> AStreamClientSendingList,
                         const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource,
                         TKVXMsgPriority AMsgPriority);

  // Removes that site's clients from both lists (and their multicast addresses).
  void UserDisconnected(int32_t ASessionID) override;
  // The next sample goes to other sites unreliably.
  void NextCallIsUnreliable() override;
};

}  // namespace kvx
