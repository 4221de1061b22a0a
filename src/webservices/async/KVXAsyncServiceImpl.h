#pragma once
// The base of asynchronous services, the operation and its factory (threads: KVXAsyncService.h).

#include <mutex>

#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/threads/KVXThreadPool.h"
#include "webservices/async/KVXAsyncService.h"

namespace kvx {

// Base of every asynchronous service: its methods pack a command and return CreateOperation.
class TKVXAsyncService : public TKVXInterfacedObject, public virtual IKVXAsyncService {
 public:
  TKVXAsyncService(TKVXPtr<IKVXAsyncWebServiceManagerHelper> AAsyncWSManagerHelper,
                   TKVXPtr<IKVXAsyncServiceOperationFactory> AOperationFactory);
  void SetUp(const std::string& ALogin, const TKVXSecureString& APassword,
             const std::string& AVMMSAddress) override;
  void SetUp(const TKVXPtr<IKVXBaseConnectInfos>& ABaseConnectInfos) override;

 protected:
  TKVXPtr<IKVXAsyncServiceOperation> CreateOperation(const TKVXPtr<IKVXAsyncWSCall>& ACallback);

  const TKVXPtr<IKVXAsyncWebServiceManagerHelper> FHelper;
  const TKVXPtr<IKVXAsyncServiceOperationFactory> FOperationFactory;
};

class TKVXAsyncServiceOperation : public TKVXWeakInterfacedObject,
                                  public virtual IKVXObserver,
                                  public virtual IKVXThreadPoolTask,
                                  public virtual IKVXAsyncWebServiceManagerHelperGetter,
                                  public virtual IKVXAsyncServiceOperation {
 public:
  TKVXAsyncServiceOperation(TKVXPtr<IKVXAsyncWebServiceManagerHelper> AHelper,
                            TKVXPtr<IKVXThreadPool> AThreadPool,
                            TKVXPtr<IKVXAsyncWSCall> AExecCallback);

  TKVXPtr<IKVXAsyncServiceOperation> Start(const TKVXPtr<IKVXObserver>& AResultCallback) override;
  void Unlink() override;
  // Pool worker: runs the command through the helper unless unlinked.
  void Execute() override;
  // Main thread: hands the result to the observer, holding the operation's lock.
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override;
  TKVXPtr<IKVXAsyncWebServiceManagerHelper> GetHelper() override { return FHelper; }
  // The command, nullptr once unlinked.
  TKVXPtr<IKVXAsyncWSCall> GetAsyncWSCall();

 private:
  const TKVXPtr<IKVXAsyncWebServiceManagerHelper> FHelper;
  const TKVXPtr<IKVXThreadPool> FThreadPool;
  TKVXPtr<IKVXAsyncWSCall> FExecCallback;
  TKVXPtr<IKVXObserver> FResultCallback;
  // Re-entrant: an observer may unlink or restart its operation from inside Update.
  std::recursive_mutex FLock;
};

class TKVXAsyncServiceOperationFactory : public TKVXInterfacedObject,
                                         public virtual IKVXAsyncServiceOperationFactory {
 public:
  TKVXAsyncServiceOperationFactory(TKVXPtr<IKVXAsyncWebServiceManagerHelper> AAsyncWSManagerHelper,
                                   TKVXPtr<IKVXThreadPool> AThreadPool);
  TKVXPtr<IKVXAsyncServiceOperation> CreateOperation(
      const TKVXPtr<IKVXAsyncWSCall>& ACallback) override;

 private:
  const TKVXPtr<IKVXAsyncWebServiceManagerHelper> FHelper;
  const TKVXPtr<IKVXThreadPool> FThreadPool;
};

}  // namespace kvx
