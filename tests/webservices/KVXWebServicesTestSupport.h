#pragma once
// Fakes and waits of the web-service tests: clients and factories that record what they were
// given, a proxy cache that counts its clearings, and the process set-up the asynchronous layer
// needs (translated texts, the main-thread senders).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "KVXTestProxyCache.h"
#include "KVXTestRecordingBus.h"
#include "KVXThreadsTestUtils.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/di/DIComponentManager.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/object/KVXObserverIntf.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXResourceStrings.h"
#include "webservices/KVXWebService.h"

namespace kvx::test {

// English texts and the main-thread call senders, once per process.
inline void SetUpWebServiceProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    MarkMainThread();
    SetGlobalLangUIHook(MakeKVX<TKVXResourceStrings>());
    if (!GetMainAsyncCallSender()) InitializeAsyncCallManagers();
  });
}

// A latch: Wait returns once Open was called (or after a generous time-out, false).
class TGate {
 public:
  void Open() {
    std::lock_guard lock(FLock);
    FOpen = true;
    FCond.notify_all();
  }
  bool Wait(std::chrono::milliseconds ATimeout = std::chrono::seconds(10)) {
    std::unique_lock lock(FLock);
    return FCond.wait_for(lock, ATimeout, [&] { return FOpen; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FCond;
  bool FOpen = false;
};

class TFakeWebService : public TKVXInterfacedObject, public virtual IKVXWebService {
 public:
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return nullptr; }
};

// Records the credentials of every client it makes; AMake decides what it returns.
class TFakeWebServiceFactory : public TKVXInterfacedObject, public virtual IKVXWebServiceFactory {
 public:
  struct TCall {
    std::string Login, Password, Captcha, Challenge, Address;
  };
  std::function<TKVXPtr<IKVXWebService>()> Make = [] { return MakeKVX<TFakeWebService>(); };

  TKVXPtr<IKVXWebService> CreateWebService(const std::string& ALogin,
                                           const TKVXSecureString& APassword,
                                           const std::string& ACaptcha,
                                           const std::string& AChallenge,
                                           const std::string& AVMMSAddress) override {
    {
      std::lock_guard lock(FLock);
      FCalls.push_back({ALogin, APassword.ToString(), ACaptcha, AChallenge, AVMMSAddress});
    }
    return Make();
  }
  std::vector<TCall> Calls() {
    std::lock_guard lock(FLock);
    return FCalls;
  }

 private:
  std::mutex FLock;
  std::vector<TCall> FCalls;
};

// An observer that keeps what it was given (main thread).
class TRecordingObserver : public TKVXInterfacedObject, public virtual IKVXObserver {
 public:
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override {
    Payloads.push_back(AObservable);
    if (OnUpdate) OnUpdate(AObservable);
  }
  std::vector<TKVXPtr<IKVXInterface>> Payloads;
  std::function<void(const TKVXPtr<IKVXInterface>&)> OnUpdate;
};

}  // namespace kvx::test
