#pragma once
// Publishing local objects to other sites (proxy servers) and reaching remote ones (proxy
// clients), and the lists that keep track of both. Any thread.

#include <cstdint>

#include "comm/message/KVXCommMsgFormat.h"
#include "comm/message/KVXMsgCommon.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXInterfaceProxyCommObject : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E8B90C8F-5159-4940-AA6C-8EA14E09CDFC}");
  virtual bool IsProxyOf(const TKVXPtr<IKVXInterface>& AInterface, const TKVXGuid& AIID,
                         const TKVXCommAddress& ACommAddress) = 0;
};

class IKVXInterfaceProxyCommServer : public virtual IKVXInterfaceProxyCommObject {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C18071EB-29CA-4B8A-B958-7D40874DD432}");
  // nullptr once the object is gone.
  virtual TKVXPtr<IKVXInterface> GetProxiedInterface() = 0;
  // 0.0 once released.
  virtual TKVXCommAddress GetCommAddress() = 0;
};

class IKVXInterfaceProxyCommClient : public virtual IKVXInterfaceProxyCommObject {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{341C8908-0F96-498D-BE3A-958BB823CC65}");
  virtual TKVXCommAddress GetProxyServerAddress() = 0;
};

class IKVXInterfaceProxyMultiCastCommClient : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5CD74EAD-2213-46D6-971C-B56091A2BA18}");
  virtual void AddProxyServerAddress(const TKVXCommAddress& ACommAddress) = 0;
  virtual void RemoveProxyServerAddress(const TKVXCommAddress& ACommAddress) = 0;
  virtual void RemoveAll(int32_t ASiteID) = 0;
};

class IKVXNetworkLayerControl : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C81AF5AC-F100-48E2-90EA-A7485A0D1E85}");
  // The next call, and only that one, is sent unreliably.
  virtual void NextCallIsUnreliable() = 0;
};

// Proxies held weakly.
class IKVXInterfaceProxyCommObjectList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E07DE241-DF00-46A6-A420-B704F7B85937}");
  virtual void Add(const TKVXPtr<IKVXInterfaceProxyCommObject>& AProxyObject) = 0;
  virtual void Remove(const TKVXPtr<IKVXInterfaceProxyCommObject>& AProxyObject) = 0;
  // The live proxy added last that IsProxyOf the arguments, nullptr when none.
  virtual TKVXPtr<IKVXInterfaceProxyCommObject> GetByProxiedInterface(
      const TKVXPtr<IKVXInterface>& AInterface, const TKVXGuid& AIID,
      const TKVXCommAddress& ACommAddress) = 0;
};

class IKVXInterfaceProxyCommServerFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2118DDB1-AE4A-454B-BEB5-B3D24427B14A}");
  // ACommAddress 0.0 publishes at a new unique address, any other at that one. Validation
  // errors of AIID's table reach the caller.
  virtual TKVXPtr<IKVXInterfaceProxyCommServer> CreateProxyServer(
      const TKVXPtr<IKVXInterface>& AProxiedInterface, const TKVXGuid& AIID,
      const TKVXCommAddress& ACommAddress) = 0;
};

class IKVXCommMulticastAddressManager;

class IKVXInterfaceProxyCommClientFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F37D7CC5-C410-48EE-BAC3-04C3CF1D4F2F}");
  // The proxy seen as AIID; raises "ccpc unknown interface=" for an identity without a table.
  virtual TKVXPtr<IKVXInterface> CreateProxyClient(const TKVXGuid& AIID,
                                                   const TKVXCommAddress& AProxyServerAddress,
                                                   TKVXMsgPriority AMsgPriority) = 0;
  // Kept weakly.
  virtual void SetMultiCastAddressManager(
      const TKVXPtr<IKVXCommMulticastAddressManager>& AMultiCastAddressManager) = 0;
  // Assertion "namcm" before the manager is set; fails without a client once it is gone.
  virtual TKVXPtr<IKVXInterface> CreateMultiCastProxyClient(const TKVXGuid& AIID,
                                                            TKVXMsgPriority AMsgPriority) = 0;

  template <class X>
  TKVXPtr<X> CreateProxyClientOf(const TKVXCommAddress& AAddress, TKVXMsgPriority APriority) {
    return Supports<X>(CreateProxyClient(X::IID, AAddress, APriority));
  }
};

}  // namespace kvx
