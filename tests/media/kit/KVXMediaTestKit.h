#pragma once
// Sites of one meeting in one process for media tests: each site a real comm framework with
// its context (a bus under "InternalAppBus") and its connected-user list, linked as the server
// links them (tests/comm/CommTestSites.h: multicast groups at 0.120 on site 0, every relayed
// message recorded with its reliable flag); the server's service registry at 0.118; a settable
// CPU value behind GetTotalCPUUsage; one scheduler on a manual clock. Calls from other sites run
// on the "Default" pool; main-thread calls run when a test calls RunMainThread.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CommTestSites.h"
#include "comm/remote/KVXConnectedUserList.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/timers/KVXClock.h"
#include "media/stream/KVXMediaStreams.h"

namespace kvx::test {

// The participants as one site sees them. Listeners held weakly; called on the test's thread.
class TKitUserList : public TKVXInterfacedObject, public virtual IKVXConnectedUserList {
 public:
  TKitUserList();
  void RegisterChangeListener(const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) override;
  void UnregisterChangeListener(const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) override;
  void UnregisterAllChangeListeners() override;
  bool IsUserConnected(const std::string& ANickName) override;
  TKVXPtr<IKVXConnectedUserEntry> FindUserBySessionID(int32_t ASessionID) override;
  TKVXPtr<IKVXCommUserManager> GetCommUserManager() override { return nullptr; }

  void Join(int32_t ASessionID, const std::string& ANickName, bool ALocalUser);
  void Leave(int32_t ASessionID);
  int ListenerCount();

 private:
  struct TUser {
    std::string NickName;
    bool Local = false;
  };
  std::vector<TKVXPtr<IKVXConnectedUserChangeAware>> Listeners();

  std::recursive_mutex FLock;
  const TKVXPtr<IKVXWeakRefList> FListeners;
  std::map<int32_t, TUser> FUsers;
};

// The server's registry of announced services: every listener hears each registration and
// withdrawal; a late listener hears the services already there when replay is on.
class TKitServiceRegistry : public TKVXRemotableObject, public virtual IKVXCommServiceRegistry {
 public:
  struct TService {
    int64_t Address = 0;
    std::string Kind;
    TKVXPtr<IKVXProperties> Properties;
  };
  TKitServiceRegistry() { SetRemoteCallType(TKVXCommReceiverType::rtDirect); }
  void RegisterService(int64_t ACommAddress, const std::string& AServiceKind,
                       const TKVXPtr<IKVXProperties>& AProperties) override;
  void UnregisterService(int64_t ACommAddress, const std::string& AServiceKind) override;
  void RegisterChangeListener(
      const TKVXPtr<IKVXCommServiceRegistryChangeAware>& AListener) override;
  void UnregisterChangeListener(
      const TKVXPtr<IKVXCommServiceRegistryChangeAware>& AListener) override;
  void SetReplayToLateListeners(bool AValue);
  std::vector<TService> Services();

 private:
  std::mutex FLock;
  bool FReplay = true;
  std::vector<TService> FServices;
  std::vector<TKVXPtr<IKVXCommServiceRegistryChangeAware>> FListeners;
};

// One site of the kit.
struct TMediaSite {
  TSite& Comm;
  const TKVXPtr<IKVXBus> Bus;
  const TKVXPtr<TKitUserList> Users;
  // Proxies of the server's multicast manager and registry, held as the framework client holds
  // them.
  const TKVXPtr<IKVXCommMulticastAddressManager> Groups;
  const TKVXPtr<IKVXCommServiceRegistry> Registry;
  const TKVXPtr<IKVXRemoteStreamServerFactory> RemoteServers;
  const TKVXPtr<IKVXStreamServerFactory> LocalServers;
  int32_t SiteID() const { return Comm.SiteID; }
};

class TMediaKit {
 public:
  TMediaKit();
  ~TMediaKit();
  TMediaKit(const TMediaKit&) = delete;
  TMediaKit& operator=(const TMediaKit&) = delete;

  // A participant's site (id above 0); everyone present hears of it and it of everyone.
  TMediaSite& AddSite(int32_t ASiteID, const std::string& ANickName = {});
  // The participant leaves: the others' lists tell their listeners, its messages stop.
  void Leave(int32_t ASiteID);
  TMediaSite& Site(int32_t ASiteID);

  // The manual clock moves; the scheduler's due jobs have run when it returns.
  void Step(uint32_t AMilliseconds);
  // Runs every queued main-thread call.
  void RunMainThread();
  // What GetTotalCPUUsage answers from now on (whole percent).
  void SetCPUUsage(int APercent);

  THub& Hub() { return *FHub; }
  std::vector<TLinkedMsg> Sent() { return FHub->Sent(); }
  void ClearSent() { FHub->ClearSent(); }
  const TKVXPtr<TKitServiceRegistry> Registry = MakeKVX<TKitServiceRegistry>();
  const TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();

 private:
  const TKVXPtr<TSchedulerThread> FScheduler;
  std::unique_ptr<THub> FHub;
  std::map<int32_t, std::unique_ptr<TMediaSite>> FSites;
  std::map<int32_t, std::string> FNickNames;
  std::filesystem::path FStatFile;
};

}  // namespace kvx::test
