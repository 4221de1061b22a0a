#pragma once
// The bus of the root container in a test binary: every message recorded, from any thread.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/di/DIComponentManager.h"
#include "foundation/mainthread/KVXBus.h"

namespace kvx::test {

// Bind() makes it the bus of the root container, once per process; Take() hands over what was
// sent so far.
class TRecordingBus : public TKVXInterfacedObject, public virtual IKVXBus {
 public:
  struct TMessage {
    std::string Channel;
    TKVXPtr<IKVXInterface> Payload;
  };
  void Subscribe(const TKVXPtr<IKVXBusReceiver>&, const std::string&, bool) override {}
  void UnSubscribe(const TKVXPtr<IKVXBusReceiver>&) override {}
  void Send(const std::string& AChannel, const TKVXPtr<IKVXInterface>& APayLoad) override {
    std::lock_guard lock(Lock());
    Messages().push_back({AChannel, APayLoad});
  }
  std::string GetClassname() override { return "TRecordingBus"; }
  static std::vector<TMessage> Take() {
    std::lock_guard lock(Lock());
    return std::exchange(Messages(), {});
  }
  static void Bind() {
    static std::once_flag once;
    std::call_once(once, [] {
      TGDIComponentManager::Bind<IKVXBus, TRecordingBus>(TDIBindingScope::Singleton);
    });
  }
  KVX_DI_CLASS();

 private:
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<TMessage>& Messages() {
    static std::vector<TMessage> m;
    return m;
  }
};

KVX_DI_DESCRIBE(TRecordingBus, "KVXTestRecordingBus", .Constructor<>())

}  // namespace kvx::test
