/*
 * Publishes local objects so that remote peers can call them. The server factory opens a comm end
 * point at the requested address and wraps the object in a TKVXInterfaceProxyCommServer. It adds
 * that server to the shared proxy list and only then makes it the end point's receiver. Each
 * received message is unserialized into a call descriptor and invoked on the object while the
 * server's lock is held, so a server runs one call at a time. The server holds its object weakly
 * and drops its end point, unserializer and invoker when the object is cleared or the server is
 * finalized.
 */
#include "comm/remote/KVXInterfaceProxyServerImpl.h"

#include "comm/remote/KVXRemotableObject.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

// A null argument is replaced by NewWeakRefList, so FProxyList is never null in the other methods.
TKVXInterfaceProxyCommObjectList::TKVXInterfaceProxyCommObjectList(
    TKVXPtr<IKVXWeakRefList> AProxyList)
    : FProxyList(AProxyList ? std::move(AProxyList) : NewWeakRefList()) {}

// Works from a snapshot, finalizing only the entries whose objects are still alive, and clears the
// list afterwards.
TKVXInterfaceProxyCommObjectList::~TKVXInterfaceProxyCommObjectList() {
  const auto refs = FProxyList->Snapshot();
  for (auto it = refs.rbegin(); it != refs.rend(); ++it)
    if (const auto live = (*it)->Get()) FinalizeIntf(live);
  FProxyList->Clear();
}

void TKVXInterfaceProxyCommObjectList::Add(
    const TKVXPtr<IKVXInterfaceProxyCommObject>& AProxyObject) {
  FProxyList->Add(AProxyObject);
}

void TKVXInterfaceProxyCommObjectList::Remove(
    const TKVXPtr<IKVXInterfaceProxyCommObject>& AProxyObject) {
  FProxyList->Remove(AProxyObject);
}

// Returns the match nearest the end of the snapshot, or nullptr when none matches; entries that
// yield no live proxy of this interface are skipped.
TKVXPtr<IKVXInterfaceProxyCommObject> TKVXInterfaceProxyCommObjectList::GetByProxiedInterface(
    const TKVXPtr<IKVXInterface>& AInterface, const TKVXGuid& AIID,
    const TKVXCommAddress& ACommAddress) {
  // The entries are copied under the list's lock and asked outside it, so a proxy that is being
  // released on another thread cannot wait for the list while the list waits for it.
  const auto refs = FProxyList->Snapshot();
  for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
    const auto proxy = (*it)->GetAs<IKVXInterfaceProxyCommObject>();
    if (proxy && proxy->IsProxyOf(AInterface, AIID, ACommAddress)) return proxy;
  }
  return nullptr;
}

TKVXInterfaceProxyCommServer::TKVXInterfaceProxyCommServer(
    TKVXPtr<IKVXCommEndPoint> ACommEndPoint, const TKVXPtr<IKVXInterface>& AProxiedIntf,
    const TKVXGuid& AIID, TKVXPtr<IKVXInterfaceMethodUnSerializer> AIntfMethodUnserializer,
    TKVXPtr<IKVXInterfaceInvoker> AInterfaceInvoker)
    : FCommEndPoint(std::move(ACommEndPoint)),
      FProxiedIntf(AProxiedIntf ? MakeWeakRef(AProxiedIntf) : nullptr),
      FIntfMethodUnserializer(std::move(AIntfMethodUnserializer)),
      FInterfaceInvoker(std::move(AInterfaceInvoker)) {
  // Every collaborator is required. The table for AIID is validated and the object must support it
  // before the unserializer is given the metadata.
  KVX_ASSERT(FCommEndPoint, "ep");
  KVX_ASSERT(FProxiedIntf, "pi");
  KVX_ASSERT(FIntfMethodUnserializer, "u");
  KVX_ASSERT(FInterfaceInvoker, "i");
  FIntfMD = &ValidateRemotableInterface(AIID);
  KVX_ASSERT(FIntfMD->Query(AProxiedIntf.get()), "s");
  FIntfMethodUnserializer->SetIntfMetaData(FIntfMD);
  // Registered last, once every check has passed, so that WeakRefCleared calls Release when the
  // object goes.
  FProxiedIntf->AddClearNotification(TKVXPtr<IKVXWeakRefClearedNotification>(this));
}

void TKVXInterfaceProxyCommServer::Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) {
  KVX_ASSERT(AReceivedMsg, "m");
  if (IsFinalized()) return;
  std::lock_guard lock(FLock);
  // The strong reference keeps the object alive for the rest of the call. A null unserializer
  // means Release has already run.
  const TKVXPtr<IKVXInterface> object = FProxiedIntf->Get();
  if (!object || !FIntfMethodUnserializer) {
    UtilsLogDebug(this, "Msg not recvd, %s vanished: %s len=%d", FIntfMD->Name,
                  AReceivedMsg->GetSourceAddress().ToString(), AReceivedMsg->GetMsg().Length());
    return;
  }
  TKVXCallDescriptor call = FIntfMethodUnserializer->UnserializeMethod(AReceivedMsg->GetMsg());
  KVX_ASSERT(call.Method, "c");
  // The object may have been finalized after it was fetched; the call is then skipped.
  if (IsIntfFinalized(object)) return;
  // The sender's address is recorded before the call so that the object can read it during Invoke.
  if (const auto remotable = Supports<IKVXRemotableObject>(object))
    remotable->SetLastRemoteCallerAddress(AReceivedMsg->GetSourceAddress());
  FInterfaceInvoker->Invoke(object, call);
}

// Takes the members out under FLock, so it waits for a running call, and under FCommEndPointLock,
// so GetCommAddress sees either the end point or an empty address. The end point is finalized only
// after both locks are left. FLock is recursive, so a Release reached on the same thread during
// Invoke does not deadlock.
void TKVXInterfaceProxyCommServer::Release() {
  TKVXPtr<IKVXCommEndPoint> endPoint;
  TKVXPtr<IKVXInterfaceMethodUnSerializer> unserializer;
  TKVXPtr<IKVXInterfaceInvoker> invoker;
  {
    std::lock_guard lock(FLock);
    {
      std::lock_guard endPointLock(FCommEndPointLock);
      endPoint.Swap(FCommEndPoint);
    }
    unserializer.Swap(FIntfMethodUnserializer);
    invoker.Swap(FInterfaceInvoker);
  }
  // Unregisters the address; the end point's last reference may be this server's own.
  FinalizeIntf(endPoint);
}

void TKVXInterfaceProxyCommServer::WeakRefCleared(const TKVXPtr<IKVXWeakRef>&) { Release(); }

// Removing the notification keeps WeakRefCleared from calling Release a second time.
void TKVXInterfaceProxyCommServer::Finalize() {
  TKVXFinalizableWeakInterfacedObject::Finalize();
  FProxiedIntf->RemoveClearNotification(TKVXPtr<IKVXWeakRefClearedNotification>(this));
  Release();
}

// Matches by object identity alone. The IID and address are ignored, so a server publishing an
// object is found whatever interface is asked for.
bool TKVXInterfaceProxyCommServer::IsProxyOf(const TKVXPtr<IKVXInterface>& AInterface,
                                             const TKVXGuid&, const TKVXCommAddress&) {
  KVX_ASSERT(AInterface, "i");
  const auto object = FProxiedIntf->Get();
  return object && Identity(object) == Identity(AInterface);
}

TKVXPtr<IKVXInterface> TKVXInterfaceProxyCommServer::GetProxiedInterface() {
  return FProxiedIntf->Get();
}

TKVXCommAddress TKVXInterfaceProxyCommServer::GetCommAddress() {
  std::lock_guard lock(FCommEndPointLock);
  return FCommEndPoint ? FCommEndPoint->GetCommAddress() : TKVXCommAddress();
}

TKVXInterfaceProxyCommServerFactory::TKVXInterfaceProxyCommServerFactory(
    TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyServerList,
    TKVXPtr<IKVXCommEndPointFactory> ACommEndPointFactory,
    TKVXPtr<IKVXInterfaceMethodUnSerializerFactory> AIntfMethodUnserializerFactory)
    : FProxyServerList(std::move(AProxyServerList)),
      FIntfMethodUnserializerFactory(std::move(AIntfMethodUnserializerFactory)),
      FCommEndPointFactory(std::move(ACommEndPointFactory)) {
  KVX_ASSERT(FProxyServerList, "psl");
  KVX_ASSERT(FIntfMethodUnserializerFactory, "muf");
  KVX_ASSERT(FCommEndPointFactory, "epf");
}

TKVXPtr<IKVXInterfaceProxyCommServer> TKVXInterfaceProxyCommServerFactory::CreateProxyServer(
    const TKVXPtr<IKVXInterface>& AProxiedInterface, const TKVXGuid& AIID,
    const TKVXCommAddress& ACommAddress) {
  const auto remotable = Supports<IKVXRemotableObject>(AProxiedInterface);
  KVX_ASSERT(remotable, "ro");
  // The end point starts without a receiver and uses the object's remote call type at normal
  // priority.
  const auto endPoint =
      Supports<IKVXInitializableCommEndPoint>(FCommEndPointFactory->CreateCommEndPointEx(
          nullptr, remotable->RemoteCallType(), ACommAddress, TKVXMsgPriority::mpNormal));
  KVX_ASSERT(endPoint, "ep");
  TKVXPtr<TKVXInterfaceProxyCommServer> server;
  try {
    server = MakeKVX<TKVXInterfaceProxyCommServer>(
        endPoint, AProxiedInterface, AIID,
        FIntfMethodUnserializerFactory->CreateIntfMethodUnSerializer(
            remotable->RemoteCallPriority()),
        MakeKVX<TKVXInterfaceInvoker>());
  } catch (...) {
    FinalizeIntf(endPoint);  // frees the address again
    throw;
  }
  FProxyServerList->Add(TKVXPtr<IKVXInterfaceProxyCommObject>(server));
  // The server becomes the receiver only after it is fully built and listed.
  endPoint->InitReceiver(TKVXPtr<IKVXCommReceiver>(server));
  return server;
}

}  // namespace kvx
