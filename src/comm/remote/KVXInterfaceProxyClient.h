#pragma once
// Proxy clients: an object that implements a remote interface (the generated proxy of its table
// over one of these bases) and sends every call made on it to the proxy server's address, one
// way. Calls may come from any thread; the multicast client serialises its calls and membership
// changes with its lock, its deferred removals run on the scheduler.

#include <atomic>
#include <mutex>

#include "comm/message/KVXCommEndPoint.h"
#include "comm/remote/KVXCommRemoteInterfaces.h"
#include "comm/remote/KVXInterfaceProxy.h"
#include "comm/remote/KVXRemotableObject.h"
#include "comm/remote/KVXRemoteSerialization.h"
#include "comm/remote/KVXVirtualInterface.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {

// What a proxy client is made of.
struct TKVXProxyClientConstruction {
  TKVXGuid IID;
  TKVXPtr<IKVXCommEndPoint> CommEndPoint;
  TKVXPtr<IKVXInterfaceMethodSerializer> MethodSerializer;
  TKVXCommAddress ProxyServerAddress;                                // unicast
  TKVXPtr<IKVXCommMulticastAddressManager> MulticastAddressManager;  // multicast
  TKVXPtr<TSchedulerThread> Scheduler;  // multicast's deferred removals (nullptr: the process's)
  std::atomic<uint32_t>* MulticastCounter = nullptr;  // multicast: the framework's group count
};

class TKVXAbstractInterfaceProxyCommClient : public TKVXVirtualInterface,
                                             public virtual IKVXNetworkLayerControl,
                                             public virtual IKVXCommSiteDependant {
 public:
  void NextCallIsUnreliable() override { FReliableCall = false; }

 protected:
  // End point and serializer are required.
  explicit TKVXAbstractInterfaceProxyCommClient(const TKVXProxyClientConstruction& AConstruction);
  // Finalizes the end point: its address is free again.
  ~TKVXAbstractInterfaceProxyCommClient() override;

  // Serializes the call and sends it to ATargets, reliably unless NextCallIsUnreliable came
  // before; the flag is set back in every case.
  void SendCall(const TKVXRemoteMethodInfo& AMethod, std::span<const TKVXRemoteArg> AArgs,
                const TKVXCommAddressArray* ATargets);
  // True when AAddresses is not empty and all of them are on ASiteID.
  static bool AllOnSite(const TKVXCommAddresses& AAddresses, int32_t ASiteID);

  const TKVXPtr<IKVXCommEndPoint> FCommEndPoint;
  const TKVXPtr<IKVXInterfaceMethodSerializer> FMethodSerializer;
  std::atomic<bool> FReliableCall{true};
  TKVXCommAddresses FProxyServerAddresses;
};

class TKVXInterfaceProxyCommClient : public TKVXAbstractInterfaceProxyCommClient,
                                     public virtual IKVXInterfaceProxyCommClient {
 public:
  explicit TKVXInterfaceProxyCommClient(const TKVXProxyClientConstruction& AConstruction);

  void HandleRemoteCall(const TKVXRemoteMethodInfo& AMethod,
                        std::span<const TKVXRemoteArg> AArgs) override;
  // The interface argument is not compared: one client per identity and address.
  bool IsProxyOf(const TKVXPtr<IKVXInterface>& AInterface, const TKVXGuid& AIID,
                 const TKVXCommAddress& ACommAddress) override;
  TKVXCommAddress GetProxyServerAddress() override;
  bool DependsOnSite(int32_t ASiteID) override;
};

// Sends each call once to a virtual group address kept by the server; a member added during
// the last 200 ms also gets the calls directly while the server's group learns of it.
class TKVXInterfaceProxyMultiCastCommClient : public TKVXAbstractInterfaceProxyCommClient,
                                              public virtual IKVXInterfaceProxyMultiCastCommClient {
 public:
  static constexpr uint32_t CDirectDeliveryMs = 200;

  // The multicast address manager is required ("mcmna"); creates the group.
  explicit TKVXInterfaceProxyMultiCastCommClient(const TKVXProxyClientConstruction& AConstruction);
  // Removes the group.
  ~TKVXInterfaceProxyMultiCastCommClient() override;

  void HandleRemoteCall(const TKVXRemoteMethodInfo& AMethod,
                        std::span<const TKVXRemoteArg> AArgs) override;
  void AddProxyServerAddress(const TKVXCommAddress& ACommAddress) override;
  void RemoveProxyServerAddress(const TKVXCommAddress& ACommAddress) override;
  void RemoveAll(int32_t ASiteID) override;
  bool DependsOnSite(int32_t ASiteID) override;
  TKVXCommAddress GetMulticastAddress() const { return FMulticastAddress; }

 private:
  std::recursive_mutex FLock;
  const TKVXPtr<IKVXCommMulticastAddressManager> FMulticastAddressManager;
  const TKVXPtr<TSchedulerThread> FScheduler;
  TKVXCommAddress FMulticastAddress;
  TKVXCommAddresses FMultiCastTargetsProxyServerAddresses;
};

}  // namespace kvx
