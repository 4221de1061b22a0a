#pragma once
// Hand-over of calls to the main thread: a receiver and a list of values, run later on the main
// thread in sending order. SendAsyncCall from any thread; Start, Stop on the main thread.

#include <utility>

#include "foundation/containers/VariantsUtil.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXAsyncCallReceiver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3C1D8E22-6A4B-4F7D-8B19-2E5C7A9D0F01}");
  // Main thread.
  virtual void ReceiveAsyncCall(const TVariantArray& AParams) = 0;
};

class IKVXASyncCallItem : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3C1D8E22-6A4B-4F7D-8B19-2E5C7A9D0F02}");
  virtual TKVXPtr<IKVXAsyncCallReceiver> AsynCallReceiver() = 0;
  virtual const TVariantArray& Params() = 0;
};

class IKVXAsyncCallSender : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3C1D8E22-6A4B-4F7D-8B19-2E5C7A9D0F03}");
  virtual void SendAsyncCall(const TKVXPtr<IKVXAsyncCallReceiver>& ACall,
                             TVariantArray AParams) = 0;

  // Values of mixed kinds, converted by VarRecArrayToVariantArray.
  template <class... A>
  void SendAsyncCall(const TKVXPtr<IKVXAsyncCallReceiver>& ACall, A&&... AParams) {
    SendAsyncCall(ACall, VarRecArrayToVariantArray(std::forward<A>(AParams)...));
  }
};

class IKVXPendingCallHandler : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3C1D8E22-6A4B-4F7D-8B19-2E5C7A9D0F04}");
  virtual void HandlePendingCall(const TKVXPtr<IKVXASyncCallItem>& AItem) = 0;
};

class IKVXAsyncCallManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3C1D8E22-6A4B-4F7D-8B19-2E5C7A9D0F05}");
  virtual void Start() = 0;
  // Runs every accepted call, then drops whatever is sent until the next Start.
  virtual void Stop() = 0;
  virtual void ParsePendingCalls(const TKVXPtr<IKVXPendingCallHandler>& AHandler) = 0;
  virtual void RemovePendingCall(const TKVXPtr<IKVXASyncCallItem>& AItem) = 0;
};

// The connection manager: stopped and started again around each meeting connection.
TKVXPtr<IKVXAsyncCallSender> GetAsyncCallSender();
// The main manager: runs until the orderly exit stops it.
TKVXPtr<IKVXAsyncCallSender> GetMainAsyncCallSender();

// Start creates both managers running (main thread, at start); Finalize stops the connection
// manager, then the main manager, each running its pending calls, and forgets both.
void InitializeAsyncCallManagers();
void FinalizeAsyncCallManagers();

}  // namespace kvx
