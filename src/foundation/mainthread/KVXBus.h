#pragma once
// The in-process bus: payloads sent to named channels reach every receiver subscribed to the
// channel. Channel names are case-sensitive. Every operation may be called from any thread.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXBusReceiver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8E4F2A61-7C3B-4D95-A0E2-5B6C7D8E9F01}");
  // APayLoad may be nullptr.
  virtual void BusMessageReceived(const TKVXPtr<IKVXInterface>& APayLoad,
                                  const std::string& ASourceChannel) = 0;
};

class IKVXBus : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8E4F2A61-7C3B-4D95-A0E2-5B6C7D8E9F02}");
  // With AForceReceptionInMainThread the receiver is called on the main thread, later than the
  // Send; else inside Send, on the sending thread. The bus holds the receiver until UnSubscribe.
  virtual void Subscribe(const TKVXPtr<IKVXBusReceiver>& ABusReceiver, const std::string& AChannel,
                         bool AForceReceptionInMainThread) = 0;
  // After it returns, no posted delivery reaches the receiver.
  virtual void UnSubscribe(const TKVXPtr<IKVXBusReceiver>& ABusReceiver) = 0;
  virtual void Send(const std::string& ATargetChannel, const TKVXPtr<IKVXInterface>& APayLoad) = 0;
  virtual std::string GetClassname() = 0;
};

// A new bus ("TKVXBusSimpleImpl"); the container binds it as the process's one bus.
TKVXPtr<IKVXBus> NewBus();

}  // namespace kvx
