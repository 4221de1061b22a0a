#pragma once
// The input of a filter: connected to one server at most, it passes each sample and description
// to its filter, which it holds weakly. Any thread; calls from other sites run one at a time
// on the "Default" pool. The client's lock guards its server reference only and is released
// before the client calls its server, so a server walking its clients never waits for it.

#include <atomic>
#include <mutex>

#include "comm/remote/KVXRemotableObject.h"
#include "foundation/object/KVXWeakRef.h"
#include "media/stream/KVXMediaStreams.h"

namespace kvx {

class TKVXStreamClient : public TKVXUserRemotableObject,
                         public virtual IKVXConnectableStreamClient,
                         public virtual IKVXStreamClientServerSite {
 public:
  // Assertions "nasr" without a receiver, "ii" for a negative input id.
  TKVXStreamClient(int32_t AInputID, const TKVXPtr<IKVXMediaStreamsReceiver>& AStreamsReceiver);

  // Assertion "nams". A sample for a filter already gone is dropped, with a warning as long as
  // none was delivered.
  void Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) override;
  // Assertions "namd", "naims". A filter that refuses the format gets the client unregistered.
  void ChangeMedia(const TKVXPtr<IKVXProperties>& AMediaDescription,
                   const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) override;
  // Assertion "assr" when connected.
  void ConnectTo(const TKVXPtr<IKVXStreamServer>& AStreamServer) override;
  void Disconnect() override;
  void UnregisterAndDisconnect() override;
  bool GetRemoteServerSiteID(int32_t& ASiteID) override;

 private:
  TKVXPtr<IKVXStreamServer> Server();

  const int32_t FInputID;
  const TKVXPtr<IKVXWeakRef> FStreamsReceiver;
  std::recursive_mutex FLock;
  TKVXPtr<IKVXStreamServer> FStreamServer;
  std::atomic<bool> FReceiveCalled{false};
};

}  // namespace kvx
