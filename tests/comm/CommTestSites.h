/*
 * Joins several comm frameworks in one process through an in-memory hub. Each TSite builds a
 * framework whose gateway is a TSiteLink. When that framework relays a message, the link records
 * it in the THub and expands any targets that are groups known to the hub's TTestMulticastManager.
 * It then hands one rebuilt message per target site to the receiver attached for that site.
 * AddSite creates and attaches a site in one step, and on site 0 it also publishes the group
 * manager, so frameworks can maintain groups through it. A message for a site with no attached
 * receiver is dropped.
 */
#pragma once
// Sites of one meeting in one process: each has the comm framework of a connection and a link
// that carries its messages, as bytes, to the other sites' receivers, expanding multicast groups
// as the server would. Threads: sends from any thread; deliveries run on the sender's thread up to
// each receiver wrapper.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "CommTestInterfaces.h"
#include "comm/message/KVXCommEndPointImpl.h"
#include "comm/message/KVXCommGateway.h"
#include "comm/message/KVXCommGatewayImpl.h"
#include "comm/message/KVXCommMsgFormatImpl.h"
#include "comm/network/KVXCommMsgReceiverImpl.h"
#include "comm/remote/KVXCommFrameworkImpl.h"
#include "comm/remote/KVXCommRemoteInterfaces.h"
#include "comm/remote/KVXRemoteInterfaceRegistration.h"
#include "foundation/object/KVXFinalizable.h"

namespace kvx::test {

class THub;

// One relayed message as the link saw it.
struct TLinkedMsg {
  TKVXCommAddress Source;
  // The targets as the framework passed them, before any group address is expanded into its
  // members.
  TKVXCommAddressArray Targets;
  bool Reliable = false;
  TKVXMsgPriority Priority = TKVXMsgPriority::mpNormal;
  // The source message's bytes as relayed, before the link rebuilds a copy for each target site.
  TKVXBytes Payload;
};

// The group addresses of multicast clients, kept as the server keeps them.
class TTestMulticastManager : public TKVXRemotableObject,
                              public virtual IKVXCommMulticastAddressManager {
 public:
  TTestMulticastManager() { SetRemoteCallType(TKVXCommReceiverType::rtDirect); }
  void CreateVirtualAddress(int64_t A) override {
    // operator[] adds an empty group when A is new and leaves the members of an existing group
    // untouched.
    Locked([&] { FGroups[A]; });
  }
  void RemoveVirtualAddress(int64_t A) override {
    Locked([&] { FGroups.erase(A); });
  }
  void AddAddressToGroup(int64_t A, int64_t D) override {
    // Duplicates are kept: adding the same member twice lists it twice in the targets Relay
    // expands.
    Locked([&] { FGroups[A].push_back(D); });
  }
  void RemoveAddressFromGroup(int64_t A, int64_t D) override {
    // Removes every copy of D. operator[] also creates the group when A is unknown, so Members
    // then reports it as an existing empty group.
    Locked([&] { std::erase(FGroups[A], D); });
  }
  void RemoveAllAddressesFromGroupRelatedToSite(int64_t A, int32_t S) override {
    Locked([&] {
      // Members are chosen by the SiteId decoded from each member's own address, so for S = 3
      // every member on site 3 goes and members of other sites stay.
      std::erase_if(FGroups[A],
                    [S](int64_t d) { return TKVXCommAddress::FromValue(d).SiteId == S; });
    });
  }
  // Copies the members under the lock, so the caller can walk them while other threads change the
  // group. Returns false only for a group never created or since removed, and then leaves AMembers
  // untouched.
  bool Members(int64_t AGroup, std::vector<int64_t>& AMembers) {
    std::lock_guard lock(FLock);
    const auto it = FGroups.find(AGroup);
    if (it == FGroups.end()) return false;
    AMembers = it->second;
    return true;
  }

 private:
  // Runs each group change under FLock, because sends, and so group lookups, may come from any
  // thread.
  template <class F>
  void Locked(F AWork) {
    std::lock_guard lock(FLock);
    AWork();
  }
  std::mutex FLock;
  std::map<int64_t, std::vector<int64_t>> FGroups;
};

// The gateway given to each site's framework. It has no network of its own and forwards everything
// through the hub.
class TSiteLink : public TKVXInterfacedObject, public virtual IKVXCommGateway {
 public:
  explicit TSiteLink(THub& AHub) : FHub(AHub) {}
  // Ignored: Relay reads the sending site from each message's source address instead.
  void SetLocalSiteID(int32_t) override {}
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AMsg, const TKVXCommAddress& ATarget,
             bool AReliable, TKVXMsgPriority APriority) override {
    // Wraps the single target in an array, so both overloads share one path of recording and group
    // expansion.
    Relay(AMsg, TKVXCommAddressArray{ATarget}, AReliable, APriority);
  }
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AMsg, const TKVXCommAddressArray& ATargets,
             bool AReliable, TKVXMsgPriority APriority) override;

 private:
  THub& FHub;
};

// One site's comm framework, reached through the link.
struct TSite {
  // Members are initialised in declaration order. Framework needs Context and Link, and every
  // later member is taken from Framework, so reordering the field declarations would hand the
  // framework members that are not yet constructed.
  TSite(THub& AHub, int32_t ASiteID, TKVXPtr<TSchedulerThread> AScheduler)
      : SiteID(ASiteID),
        Context(NewApplicationContext()),
        Link(MakeKVX<TSiteLink>(AHub)),
        Framework(MakeKVX<TKVXCommFramework>(Context, nullptr, Link, AScheduler)),
        List(Framework->GetReceiverList()),
        Generator(Framework->GetCommAddressGenerator()),
        ServerList(Framework->GetProxyServerList()),
        Clients(Framework->GetProxyClientFactory()),
        Unserializers(Framework->GetMethodUnSerializerFactory()),
        Servers(Framework->GetProxyServerFactory()),
        Receiver(MakeKVX<TKVXCommMsgReceiver>(Framework->GetGateway())) {
    Framework->SetSiteID(ASiteID);
  }
  // Finalize runs before any member is released, while the link and the hub can still be reached.
  ~TSite() { Framework->Finalize(); }
  template <class X>
  TKVXPtr<X> ClientOf(const TKVXCommAddress& AAddress,
                      TKVXMsgPriority APriority = TKVXMsgPriority::mpHigh) {
    return Clients->CreateProxyClientOf<X>(AAddress, APriority);
  }
  TKVXCommAddress Publish(const TKVXPtr<IKVXInterface>& AObject, const TKVXGuid& AIID,
                          TKVXCommAddress AAddress = {}) {
    // Kept in Published so each proxy server lives as long as the site.
    Published.push_back(Servers->CreateProxyServer(AObject, AIID, AAddress));
    return Published.back()->GetCommAddress();
  }

  const int32_t SiteID;
  const TKVXPtr<IKVXApplicationContext> Context;
  const TKVXPtr<TSiteLink> Link;
  const TKVXPtr<TKVXCommFramework> Framework;
  const TKVXPtr<IKVXCommReceiverList> List;
  const TKVXPtr<IKVXCommAddressGenerator> Generator;
  const TKVXPtr<IKVXInterfaceProxyCommObjectList> ServerList;
  const TKVXPtr<IKVXInterfaceProxyCommClientFactory> Clients;
  const TKVXPtr<IKVXInterfaceMethodUnSerializerFactory> Unserializers;
  const TKVXPtr<IKVXInterfaceProxyCommServerFactory> Servers;
  const TKVXPtr<TKVXCommMsgReceiver> Receiver;
  std::vector<TKVXPtr<IKVXInterfaceProxyCommServer>> Published;
};

// The sites, the record of every relayed message and the multicast groups, published at 0.120
// on site 0 when that site exists.
class THub {
 public:
  explicit THub(TKVXPtr<TSchedulerThread> AScheduler = nullptr)
      : FScheduler(std::move(AScheduler)) {
    RegisterCommRemoteInterfaces();
    RegisterRemotableInterface<IKVXTestCallback>();
    RegisterRemotableInterface<IKVXTestAllKinds>();
    RegisterRemotableInterface<IKVXTestDerived>();
    RegisterContentInterface<IKVXTestContent>();
  }
  TSite& AddSite(int32_t ASiteID) {
    // A second call with the same id replaces the site. The old one is destroyed, and so
    // finalized, and its receiver entry is overwritten.
    auto& site = FSites[ASiteID];
    site = std::make_unique<TSite>(*this, ASiteID, FScheduler);
    Attach(ASiteID, site->Receiver);
    // Only site 0 serves the group manager, which matches Relay: only targets on site 0 are looked
    // up as groups.
    if (ASiteID == 0)
      site->Publish(Groups, IKVXCommMulticastAddressManager::IID, MakeCommAddress(0, 120));
    return *site;
  }
  // Where the messages for a site are delivered (a framework of the test's own, for example).
  void Attach(int32_t ASiteID, const TKVXPtr<IKVXCommSiteMsgReceiver>& AReceiver) {
    std::lock_guard lock(FLock);
    FReceivers[ASiteID] = AReceiver;
  }
  // Looked up under the lock for every relay, so a receiver attached during a test takes effect
  // from the next message.
  TKVXPtr<IKVXCommSiteMsgReceiver> ReceiverOf(int32_t ASiteID) {
    std::lock_guard lock(FLock);
    const auto it = FReceivers.find(ASiteID);
    return it == FReceivers.end() ? nullptr : it->second;
  }
  TSite* Find(int32_t ASiteID) {
    const auto it = FSites.find(ASiteID);
    return it == FSites.end() ? nullptr : it->second.get();
  }
  // Returns a copy, so the test can inspect it while relays keep appending.
  std::vector<TLinkedMsg> Sent() {
    std::lock_guard lock(FLock);
    return FSent;
  }
  void ClearSent() {
    std::lock_guard lock(FLock);
    FSent.clear();
  }
  void Record(TLinkedMsg AMsg) {
    std::lock_guard lock(FLock);
    // Every relay is counted, recorded or not, so RelayedCount stays right with recording off.
    ++FRelayed;
    if (FRecording) FSent.push_back(std::move(AMsg));
  }
  // Off: messages are only counted (benchmarks).
  void SetRecording(bool AValue) {
    std::lock_guard lock(FLock);
    FRecording = AValue;
  }
  bool Recording() {
    std::lock_guard lock(FLock);
    return FRecording;
  }
  size_t RelayedCount() {
    std::lock_guard lock(FLock);
    return FRelayed;
  }
  ~THub() {
    // Sites go last to first, so a site's proxies still find the others while finalized.
    while (!FSites.empty()) FSites.erase(std::prev(FSites.end()));
    // Cleared only after the sites, so receivers stay attached while the sites are finalized.
    FReceivers.clear();
  }

  // Public and created with the hub, so it exists before site 0 publishes it and before any relay
  // expands groups.
  const TKVXPtr<TTestMulticastManager> Groups = MakeKVX<TTestMulticastManager>();

 private:
  const TKVXPtr<TSchedulerThread> FScheduler;
  std::map<int32_t, std::unique_ptr<TSite>> FSites;
  std::mutex FLock;
  std::map<int32_t, TKVXPtr<IKVXCommSiteMsgReceiver>> FReceivers;
  std::vector<TLinkedMsg> FSent;
  // On by default: tests see every message unless a benchmark turns recording off.
  bool FRecording = true;
  size_t FRelayed = 0;
};

inline void TSiteLink::Relay(const TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                             const TKVXCommAddressArray& ATargets, bool AReliable,
                             TKVXMsgPriority APriority) {
  // With recording off, an empty record is passed. It only bumps the relay count, without copying
  // the payload.
  if (FHub.Recording())
    FHub.Record(
        {AMsg->GetSourceAddress(), ATargets, AReliable, APriority, AMsg->GetMsg().AsBytes()});
  else
    FHub.Record({});
  // Targets are grouped by destination site. The map gives each site one message, and sites are
  // served in ascending id order.
  std::map<int32_t, TKVXCommAddressArray> bySite;
  for (const auto& target : ATargets) {
    std::vector<int64_t> members;
    // Only site-0 targets that name a known group expand. For example, a group with members on
    // sites 3 and 5 yields one entry under site 3 and one under site 5. Any other target,
    // including a site-0 address that is not a group, goes to its own site.
    if (target.SiteId == 0 && FHub.Groups->Members(target.Value(), members)) {
      for (int64_t m : members)
        bySite[TKVXCommAddress::FromValue(m).SiteId].push_back(TKVXCommAddress::FromValue(m));
    } else {
      bySite[target.SiteId].push_back(target);
    }
  }
  // One builder is reused for every site. BuildMsg writes a fresh message that carries only that
  // site's targets.
  TKVXRemoteGatewayMsgBuilder builder;
  for (const auto& [site, targets] : bySite) {
    const auto to = FHub.ReceiverOf(site);
    // A site with no attached receiver is skipped silently; the message has still been counted and
    // recorded.
    if (!to) continue;
    TKVXCommMsg bytes;
    builder.BuildMsg(AMsg, targets, bytes, AReliable, APriority);
    // The receiver gets the sender's site id along with the bytes, and the call runs on this same
    // thread.
    to->HandleSiteMsg(AMsg->GetSourceAddress().SiteId, std::move(bytes).ExtractBytes());
  }
}

}  // namespace kvx::test
