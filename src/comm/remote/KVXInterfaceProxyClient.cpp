/*
 * Implements the proxy clients that a generated proxy calls through HandleRemoteCall. Each
 * subclass picks its targets and passes them to SendCall, which serializes the method and its
 * arguments and sends them through the end point. The unicast client always targets its one server
 * address. The multicast client targets a group address it registers with the multicast address
 * manager, and also sends directly to newly added members until a deferred removal drops them from
 * the target list. Its calls and membership changes share one recursive lock.
 */
#include "comm/remote/KVXInterfaceProxyClient.h"

#include "comm/message/KVXCommGateway.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/timers/KVXDefer.h"

namespace kvx {

TKVXAbstractInterfaceProxyCommClient::TKVXAbstractInterfaceProxyCommClient(
    const TKVXProxyClientConstruction& AConstruction)
    : TKVXVirtualInterface(AConstruction.IID),
      FCommEndPoint(AConstruction.CommEndPoint),
      FMethodSerializer(AConstruction.MethodSerializer) {
  KVX_ASSERT(FCommEndPoint, "ep");
  KVX_ASSERT(FMethodSerializer, "ms");
}

TKVXAbstractInterfaceProxyCommClient::~TKVXAbstractInterfaceProxyCommClient() {
  FinalizeIntf(FCommEndPoint);
}

void TKVXAbstractInterfaceProxyCommClient::SendCall(const TKVXRemoteMethodInfo& AMethod,
                                                    std::span<const TKVXRemoteArg> AArgs,
                                                    const TKVXCommAddressArray* ATargets) {
  // Taken whatever happens next: NextCallIsUnreliable concerns exactly one call.
  const bool reliable = FReliableCall.exchange(true);
  // With no targets nothing is sent, but the flag has already been reset.
  if (!ATargets) return;
  FCommEndPoint->Send(*ATargets, FMethodSerializer->SerializeMethodAndParams(AMethod, AArgs),
                      reliable);
}

bool TKVXAbstractInterfaceProxyCommClient::AllOnSite(const TKVXCommAddresses& AAddresses,
                                                     int32_t ASiteID) {
  // With no server addresses the client is reported as depending on no site.
  if (AAddresses.Empty()) return false;
  for (const auto& a : AAddresses.Items)
    if (a.SiteId != ASiteID) return false;
  return true;
}

TKVXInterfaceProxyCommClient::TKVXInterfaceProxyCommClient(
    const TKVXProxyClientConstruction& AConstruction)
    : TKVXAbstractInterfaceProxyCommClient(AConstruction) {
  // The unicast list holds exactly this one address, which GetProxyServerAddress reads back with
  // front().
  FProxyServerAddresses.Add(AConstruction.ProxyServerAddress);
}

void TKVXInterfaceProxyCommClient::HandleRemoteCall(const TKVXRemoteMethodInfo& AMethod,
                                                    std::span<const TKVXRemoteArg> AArgs) {
  SendCall(AMethod, AArgs, &FProxyServerAddresses.Items);
}

bool TKVXInterfaceProxyCommClient::IsProxyOf(const TKVXPtr<IKVXInterface>&, const TKVXGuid& AIID,
                                             const TKVXCommAddress& ACommAddress) {
  // The identity and address must match before the registry is consulted.
  if (!(ACommAddress == GetProxyServerAddress()) || !(AIID == GetIID())) return false;
  const auto* info =
      dynamic_cast<const TKVXRemoteInterfaceInfo*>(GetInvokeRegistry()->GetInterfaceTypeInfo(AIID));
  // The registry table must also be able to see this object as AIID.
  return info && info->Query(this);
}

TKVXCommAddress TKVXInterfaceProxyCommClient::GetProxyServerAddress() {
  return FProxyServerAddresses.Items.front();
}

bool TKVXInterfaceProxyCommClient::DependsOnSite(int32_t ASiteID) {
  return AllOnSite(FProxyServerAddresses, ASiteID);
}

TKVXInterfaceProxyMultiCastCommClient::TKVXInterfaceProxyMultiCastCommClient(
    const TKVXProxyClientConstruction& AConstruction)
    : TKVXAbstractInterfaceProxyCommClient(AConstruction),
      FMulticastAddressManager(AConstruction.MulticastAddressManager),
      FScheduler(AConstruction.Scheduler) {
  KVX_ASSERT(FMulticastAddressManager, "mcmna");
  KVX_ASSERT(AConstruction.MulticastCounter, "mcc");
  // The group address is built from this end point's site id and the counter shared by the
  // factory's multicast clients.
  FMulticastAddress = NewMulticastCommAddress(FCommEndPoint->GetCommAddress().SiteId,
                                              *AConstruction.MulticastCounter);
  FMulticastAddressManager->CreateVirtualAddress(FMulticastAddress.Value());
  // The group address is the first target, and every later call sent while members exist goes to
  // it.
  FMultiCastTargetsProxyServerAddresses.Add(FMulticastAddress);
}

TKVXInterfaceProxyMultiCastCommClient::~TKVXInterfaceProxyMultiCastCommClient() {
  try {
    // Errors are logged rather than thrown, so destruction always completes.
    FMulticastAddressManager->RemoveVirtualAddress(FMulticastAddress.Value());
  } catch (const std::exception& e) {
    UtilsLogError(this, "TKVXInterfaceProxyMultiCastCommClient.Destroy %s", e.what());
  }
}

void TKVXInterfaceProxyMultiCastCommClient::HandleRemoteCall(const TKVXRemoteMethodInfo& AMethod,
                                                             std::span<const TKVXRemoteArg> AArgs) {
  std::lock_guard lock(FLock);
  // With no members the call is dropped. Otherwise it goes to the group address plus any members
  // still in their direct-delivery window.
  SendCall(AMethod, AArgs,
           FProxyServerAddresses.Empty() ? nullptr : &FMultiCastTargetsProxyServerAddresses.Items);
}

void TKVXInterfaceProxyMultiCastCommClient::AddProxyServerAddress(
    const TKVXCommAddress& ACommAddress) {
  {
    std::lock_guard lock(FLock);
    // The manager learns of the member first. The member then joins both the member list and the
    // direct targets.
    FMulticastAddressManager->AddAddressToGroup(FMulticastAddress.Value(), ACommAddress.Value());
    FProxyServerAddresses.Add(ACommAddress);
    FMultiCastTargetsProxyServerAddresses.Add(ACommAddress);
  }
  // Direct delivery ends once the server's group knows the member; the client stays alive
  // until then.
  const TKVXPtr<TKVXInterfaceProxyMultiCastCommClient> self(this);
  // A member added at time t gets direct copies until about t + 200 ms, and after that only
  // through the group.
  Defer(
      [self, ACommAddress] {
        // The lambda runs on the scheduler thread, so it takes the same lock as the calling
        // threads.
        std::lock_guard lock(self->FLock);
        self->FMultiCastTargetsProxyServerAddresses.Remove(ACommAddress);
      },
      CDirectDeliveryMs, nullptr, FScheduler);
}

void TKVXInterfaceProxyMultiCastCommClient::RemoveProxyServerAddress(
    const TKVXCommAddress& ACommAddress) {
  std::lock_guard lock(FLock);
  // The member leaves the group and both lists at once, so it also stops getting direct copies
  // inside its window.
  FMulticastAddressManager->RemoveAddressFromGroup(FMulticastAddress.Value(), ACommAddress.Value());
  FProxyServerAddresses.Remove(ACommAddress);
  FMultiCastTargetsProxyServerAddresses.Remove(ACommAddress);
}

void TKVXInterfaceProxyMultiCastCommClient::RemoveAll(int32_t ASiteID) {
  std::lock_guard lock(FLock);
  FMulticastAddressManager->RemoveAllAddressesFromGroupRelatedToSite(FMulticastAddress.Value(),
                                                                     ASiteID);
  FProxyServerAddresses.RemoveAll(ASiteID);
}

bool TKVXInterfaceProxyMultiCastCommClient::DependsOnSite(int32_t ASiteID) {
  // Membership can change on other threads, so the lock is held while the list is read.
  std::lock_guard lock(FLock);
  return AllOnSite(FProxyServerAddresses, ASiteID);
}

}  // namespace kvx
