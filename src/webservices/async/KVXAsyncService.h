#pragma once
// Web-service calls that do not block the main thread. An asynchronous service turns each
// method call into an unstarted operation carrying one command; Start queues it on the
// "Webservice" pool, where a new client runs the command; the clone of its result (a payload,
// a success object or an error object) reaches the observer on the main thread. Services and
// operations are made and started on the main thread; commands run on pool workers.

#include <string>

#include "config/credentials/KVXSecureString.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/object/KVXObserverIntf.h"
#include "webservices/KVXWebService.h"

namespace kvx {

class IKVXBaseConnectInfos;

class IKVXAsyncService : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4C9E2B07-6F1A-4D38-A5E0-91B7C3D2F864}");
  virtual void SetUp(const std::string& ALogin, const TKVXSecureString& APassword,
                     const std::string& AVMMSAddress) = 0;
  // The object is shared: its owner's later changes are seen by the next call.
  virtual void SetUp(const TKVXPtr<IKVXBaseConnectInfos>& ABaseConnectInfos) = 0;
};

// One call of one service method, with its arguments. Runs on a pool worker.
class IKVXAsyncWSCall : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9D3A7F52-0B84-4E6C-B1D9-2C5E8A4F7013}");
  // The result object of the call made on AService.
  virtual TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) = 0;
};

class IKVXAsyncServiceOperation : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E15B8C43-72D9-4A06-9F3E-6B0A1D4C8E27}");
  // Queues the call; AResultCallback replaces an earlier observer. Returns the operation.
  virtual TKVXPtr<IKVXAsyncServiceOperation> Start(
      const TKVXPtr<IKVXObserver>& AResultCallback) = 0;
  // Drops observer and command: an unrun call is not made, a running one delivers to no one.
  virtual void Unlink() = 0;
};

class IKVXAsyncServiceOperationFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3B7F1E96-A42C-4D50-8E1B-D95C6A0F2748}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> CreateOperation(
      const TKVXPtr<IKVXAsyncWSCall>& ACallback) = 0;
};

// Runs the calls of one service, one at a time (pool workers).
class IKVXAsyncWebServiceManagerHelper : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{72A0D5C8-19E3-4B6F-A7D4-0E8C5B1F3A92}");
  virtual void ExecuteWS(const TKVXPtr<IKVXAsyncWSCall>& AExecCallback,
                         const TKVXPtr<IKVXObserver>& AResultCallback) = 0;
};

class IKVXAsyncWebServiceManagerHelperGetter : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B8E46A13-5C07-4F92-9D2B-7A1E0C6F5D34}");
  virtual TKVXPtr<IKVXAsyncWebServiceManagerHelper> GetHelper() = 0;
};

}  // namespace kvx
