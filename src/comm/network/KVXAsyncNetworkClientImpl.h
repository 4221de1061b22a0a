#pragma once
// Sits between a network client and the connection's owner: received packets go, in arrival
// order, to one "Async callback" thread; connection events go to the main thread. The network
// threads call in; the owner's Receive runs on the "Async callback" thread.

#include <memory>
#include <thread>

#include "comm/network/KVXBoundedQueue.h"
#include "comm/network/KVXNetworkClient.h"

namespace kvx {

class TKVXAsyncNetworkClientCallBack : public TKVXInterfacedObject,
                                       public virtual IKVXNetworkClientCallback {
 public:
  static constexpr size_t CQueueDepth = 10;

  // ACallBack is required.
  explicit TKVXAsyncNetworkClientCallBack(TKVXPtr<IKVXNetworkClientCallback> ACallBack);
  // Ends the thread without handing over what is still queued; a network thread waiting in
  // Receive returns at once.
  ~TKVXAsyncNetworkClientCallBack() override;

  // Waits while 10 packets are queued, so a slow receiver slows the network's reading instead of
  // growing memory. An exception of the receiver is logged (source and length, never the bytes)
  // and the next packet goes on.
  void Receive(TKVXBytes AData) override;
  void Connected() override;
  void ConnectionFail(TKVXConnectionError AConnectionError, const std::string& AErrorMsg) override;
  void Disconnected() override;

 private:
  // Shared with the thread, which may outlive the object when the last reference goes on it.
  struct TShared {
    explicit TShared(TKVXPtr<IKVXNetworkClientCallback> ACallBack)
        : FCallBack(std::move(ACallBack)) {}
    const TKVXPtr<IKVXNetworkClientCallback> FCallBack;
    TKVXBoundedQueue<TKVXBytes> FMsgQueue{CQueueDepth};
  };
  static void Drain(const std::shared_ptr<TShared>& AShared);

  const std::shared_ptr<TShared> FShared;
  std::thread FThread;
};

}  // namespace kvx
