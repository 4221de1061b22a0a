/*
 * Creates proxy clients for remote identities. Each creation looks up the identity's remote table
 * and builds a construction with a fresh serializer and a fresh end point. The table's maker then
 * builds the client, and any failure frees the end point. Unicast clients are also added to the
 * proxy client list. Multicast clients need SetMultiCastAddressManager to have been called first;
 * the manager is held weakly, and all such clients share this factory's group counter.
 */
#include "comm/remote/KVXInterfaceProxyClientFactoryImpl.h"

#include "comm/remote/KVXInterfaceProxyClient.h"
#include "comm/remote/KVXVirtualInterface.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {
// The table with proxy makers registered for AIID, or the "ccpc" error; nothing is created.
const TKVXRemoteInterfaceInfo& ProxyTable(const TKVXGuid& AIID) {
  const auto* info =
      dynamic_cast<const TKVXRemoteInterfaceInfo*>(GetInvokeRegistry()->GetInterfaceTypeInfo(AIID));
  // Both makers are required, so an identity registered with only one of them is refused for both
  // kinds of client.
  if (!info || !info->MakeUnicastProxy || !info->MakeMulticastProxy)
    throw EKVXException("ccpc unknown interface=" + AIID.ToString());
  return *info;
}
// The client seen as its interface; a client that cannot be made frees its end point's address.
TKVXPtr<IKVXInterface> Make(const TKVXRemoteInterfaceInfo& AInfo,
                            TKVXRemoteInterfaceInfo::TProxyMaker AMaker,
                            const TKVXProxyClientConstruction& AConstruction) {
  try {
    // The maker's result is returned as the interface the table names for AIID.
    return AInfo.Query(AMaker(&AConstruction).get());
  } catch (...) {
    // NewConstruction has already created the end point, so any failure in the maker or the query
    // frees its address before the error goes on.
    FinalizeIntf(AConstruction.CommEndPoint);
    throw;
  }
}
}  // namespace

TKVXInterfaceProxyCommClientFactory::TKVXInterfaceProxyCommClientFactory(
    TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyClientList,
    TKVXPtr<IKVXInterfaceMethodSerializerFactory> AIntfMethodSerializerFactory,
    TKVXPtr<IKVXCommEndPointFactory> ACommEndPointFactory, TKVXPtr<TSchedulerThread> AScheduler)
    : FProxyClientList(std::move(AProxyClientList)),
      FCommEndPointFactory(std::move(ACommEndPointFactory)),
      FIntfMethodSerializerFactory(std::move(AIntfMethodSerializerFactory)),
      FScheduler(std::move(AScheduler)) {
  KVX_ASSERT(FProxyClientList, "pcl");
  KVX_ASSERT(FCommEndPointFactory, "epf");
  KVX_ASSERT(FIntfMethodSerializerFactory, "msf");
}

TKVXProxyClientConstruction TKVXInterfaceProxyCommClientFactory::NewConstruction(
    const TKVXGuid& AIID, TKVXMsgPriority AMsgPriority) {
  TKVXProxyClientConstruction c;
  c.IID = AIID;
  c.MethodSerializer = FIntfMethodSerializerFactory->CreateMethodSerializer();
  // Last: from here on a failure must free the address (see Make).
  c.CommEndPoint = FCommEndPointFactory->CreateCommEndPointEx(
      nullptr, TKVXCommReceiverType::rtInThread, {}, AMsgPriority);
  return c;
}

TKVXPtr<IKVXInterface> TKVXInterfaceProxyCommClientFactory::CreateProxyClient(
    const TKVXGuid& AIID, const TKVXCommAddress& AProxyServerAddress,
    TKVXMsgPriority AMsgPriority) {
  TKVXPtr<IKVXInterface> client;
  {
    // Table lookup and construction both happen under the virtual interface lock. The list
    // registration below runs after the lock is released.
    std::lock_guard lock(VirtualInterfaceLock());
    const TKVXRemoteInterfaceInfo& info = ProxyTable(AIID);
    TKVXProxyClientConstruction c = NewConstruction(AIID, AMsgPriority);
    c.ProxyServerAddress = AProxyServerAddress;
    client = Make(info, info.MakeUnicastProxy, c);
  }
  // Only unicast clients are registered here. The list can then find them again through IsProxyOf.
  FProxyClientList->Add(
      TKVXPtr<IKVXInterfaceProxyCommObject>(Supports<IKVXInterfaceProxyCommObject>(client)));
  return client;
}

void TKVXInterfaceProxyCommClientFactory::SetMultiCastAddressManager(
    const TKVXPtr<IKVXCommMulticastAddressManager>& AMultiCastAddressManager) {
  std::lock_guard lock(FLock);
  // A separate flag records that a manager was set, because the weak reference alone cannot tell
  // "never set" from "already gone".
  FMultiCastAddressManager =
      AMultiCastAddressManager ? MakeWeakRef(AMultiCastAddressManager) : nullptr;
  FMultiCastAddressManagerSet = bool(AMultiCastAddressManager);
}

TKVXPtr<IKVXInterface> TKVXInterfaceProxyCommClientFactory::CreateMultiCastProxyClient(
    const TKVXGuid& AIID, TKVXMsgPriority AMsgPriority) {
  std::lock_guard lock(VirtualInterfaceLock());
  TKVXPtr<IKVXCommMulticastAddressManager> manager;
  {
    std::lock_guard managerLock(FLock);
    // A manager that was never set is an assertion failure. A manager that was set but has since
    // gone raises the exception below instead.
    KVX_ASSERT(FMultiCastAddressManagerSet, "namcm");
    manager = WeakRefGetAs<IKVXCommMulticastAddressManager>(FMultiCastAddressManager);
  }
  if (!manager) throw EKVXException("namcm: the multicast address manager is gone");
  const TKVXRemoteInterfaceInfo& info = ProxyTable(AIID);
  TKVXProxyClientConstruction c = NewConstruction(AIID, AMsgPriority);
  c.MulticastAddressManager = manager;
  c.Scheduler = FScheduler;
  // Points into this factory, so every multicast client it creates draws its group address from
  // the same counter.
  c.MulticastCounter = &FMulticastCounter;
  // Unlike CreateProxyClient, the multicast client is not added to the proxy client list.
  return Make(info, info.MakeMulticastProxy, c);
}

}  // namespace kvx
