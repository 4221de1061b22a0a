/*
 * Implements the media test kit. TKitUserList holds one site's participants and weakly held
 * listeners, and TKitServiceRegistry holds the announced services and strongly held listeners.
 * Both copy their state under the lock and call listeners outside it. TMediaKit builds a hub of
 * comm sites around server site 0, publishes the registry there, and gives each participant site a
 * bus, a user list, server proxies and stream factories, joining every site to every other site's
 * list. Step, RunMainThread and SetCPUUsage let a test drive the clock, the main loop and the CPU
 * value.
 */
#include "KVXMediaTestKit.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "comm/qos/KVXCPUUsage.h"
#include "foundation/mainthread/KVXBusSimpleImpl.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/object/KVXWeakRef.h"
#include "media/KVXMediaRegistration.h"
#include "media/stream/KVXStreamServerFactoryImpl.h"

namespace kvx::test {
namespace {

// A fixed copy made by FindUserBySessionID: later changes to the list do not reach it, and its
// rights are always empty.
class TKitUserEntry : public TKVXInterfacedObject, public virtual IKVXConnectedUserEntry {
 public:
  TKitUserEntry(int32_t ASessionID, std::string ANickName, bool ALocal)
      : FSessionID(ASessionID), FNickName(std::move(ANickName)), FLocal(ALocal) {}
  int32_t GetSessionID() override { return FSessionID; }
  std::string GetNickName() override { return FNickName; }
  bool GetLocalUser() override { return FLocal; }
  TKVXInMeetingRights GetRights() override { return {}; }

 private:
  const int32_t FSessionID;
  const std::string FNickName;
  const bool FLocal;
};

}  // namespace

TKitUserList::TKitUserList() : FListeners(NewWeakRefList()) {}

// Keeps only the weak references that still resolve to the listener interface, so callbacks go to
// strong references held for the whole loop.
std::vector<TKVXPtr<IKVXConnectedUserChangeAware>> TKitUserList::Listeners() {
  std::vector<TKVXPtr<IKVXConnectedUserChangeAware>> live;
  for (const auto& ref : FListeners->Snapshot())
    if (auto listener = WeakRefGetAs<IKVXConnectedUserChangeAware>(ref))
      live.push_back(std::move(listener));
  return live;
}

void TKitUserList::RegisterChangeListener(const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) {
  std::map<int32_t, TUser> present;
  {
    std::lock_guard lock(FLock);
    // A listener already registered is ignored, so it gets no second replay.
    if (FListeners->IndexOf(AListener) >= 0) return;
    FListeners->Add(AListener);
    present = FUsers;
  }
  // The users present are replayed outside the lock, so a new listener hears of everyone already
  // joined.
  for (const auto& [id, user] : present) AListener->UserConnected(id, user.NickName, user.Local);
}

void TKitUserList::UnregisterChangeListener(
    const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) {
  FListeners->Remove(AListener);
}

void TKitUserList::UnregisterAllChangeListeners() { FListeners->Clear(); }

bool TKitUserList::IsUserConnected(const std::string& ANickName) {
  std::lock_guard lock(FLock);
  for (const auto& [id, user] : FUsers)
    if (user.NickName == ANickName) return true;
  return false;
}

TKVXPtr<IKVXConnectedUserEntry> TKitUserList::FindUserBySessionID(int32_t ASessionID) {
  std::lock_guard lock(FLock);
  const auto it = FUsers.find(ASessionID);
  if (it == FUsers.end()) return nullptr;
  // A new entry is built on each call; an unknown session gives nullptr.
  return MakeKVX<TKitUserEntry>(ASessionID, it->second.NickName, it->second.Local);
}

void TKitUserList::Join(int32_t ASessionID, const std::string& ANickName, bool ALocalUser) {
  {
    std::lock_guard lock(FLock);
    // emplace fails for a session that is already present, so a duplicate Join is ignored and
    // nobody is notified.
    if (!FUsers.emplace(ASessionID, TUser{ANickName, ALocalUser}).second) return;
  }
  // Listeners are called outside the lock, so a listener may call back into the list.
  for (const auto& listener : Listeners())
    listener->UserConnected(ASessionID, ANickName, ALocalUser);
}

void TKitUserList::Leave(int32_t ASessionID) {
  {
    std::lock_guard lock(FLock);
    // Leave for a session that is not present does nothing and notifies nobody.
    if (FUsers.erase(ASessionID) == 0) return;
  }
  for (const auto& listener : Listeners()) listener->UserDisconnected(ASessionID);
}

// Counts only listeners that are still alive.
int TKitUserList::ListenerCount() { return int(Listeners().size()); }

void TKitServiceRegistry::RegisterService(int64_t ACommAddress, const std::string& AServiceKind,
                                          const TKVXPtr<IKVXProperties>& AProperties) {
  std::vector<TKVXPtr<IKVXCommServiceRegistryChangeAware>> listeners;
  {
    std::lock_guard lock(FLock);
    // Duplicates are kept: registering the same address and kind twice makes two entries, and a
    // later UnregisterService announces each of them.
    FServices.push_back({ACommAddress, AServiceKind, AProperties});
    listeners = FListeners;
  }
  // Listeners are called outside the lock; FLock is not recursive, so calling back into the
  // registry while it was held would deadlock.
  for (const auto& l : listeners) l->ServiceRegistered(ACommAddress, AServiceKind, AProperties);
}

void TKitServiceRegistry::UnregisterService(int64_t ACommAddress, const std::string& AServiceKind) {
  std::vector<TKVXPtr<IKVXCommServiceRegistryChangeAware>> listeners;
  std::vector<TService> gone;
  {
    std::lock_guard lock(FLock);
    std::erase_if(FServices, [&](const TService& s) {
      const bool match = s.Address == ACommAddress && s.Kind == AServiceKind;
      if (match) gone.push_back(s);
      return match;
    });
    listeners = FListeners;
  }
  // Each listener hears one ServiceUnregistered for each removed entry; nobody hears anything if
  // nothing matched.
  for (const auto& s : gone)
    for (const auto& l : listeners) l->ServiceUnregistered(s.Address, s.Kind, s.Properties);
}

void TKitServiceRegistry::RegisterChangeListener(
    const TKVXPtr<IKVXCommServiceRegistryChangeAware>& AListener) {
  std::vector<TService> replay;
  {
    std::lock_guard lock(FLock);
    // A listener is not checked for duplicates: one registered twice hears each event twice, and
    // std::erase later removes every copy.
    FListeners.push_back(AListener);
    // Whether to replay, and which services, is decided under the lock, so a registration that
    // happens concurrently is either in the replay or announced afterwards.
    if (FReplay) replay = FServices;
  }
  for (const auto& s : replay) AListener->ServiceRegistered(s.Address, s.Kind, s.Properties);
}

void TKitServiceRegistry::UnregisterChangeListener(
    const TKVXPtr<IKVXCommServiceRegistryChangeAware>& AListener) {
  std::lock_guard lock(FLock);
  std::erase(FListeners, AListener);
}

void TKitServiceRegistry::SetReplayToLateListeners(bool AValue) {
  std::lock_guard lock(FLock);
  FReplay = AValue;
}

std::vector<TKitServiceRegistry::TService> TKitServiceRegistry::Services() {
  std::lock_guard lock(FLock);
  return FServices;
}

TMediaKit::TMediaKit()
    : FScheduler(MakeKVX<TSchedulerThread>(Clock)), FHub(std::make_unique<THub>(FScheduler)) {
  RegisterMediaUnits();
  // Site 0 plays the server, and the registry is published there at 0.118, where every site's
  // proxy points.
  TSite& server = FHub->AddSite(0);
  server.Publish(Registry, IKVXCommServiceRegistry::IID, MakeCommAddress(0, 118));
  FStatFile = std::filesystem::temp_directory_path() /
              ("kvx_media_kit_stat_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
}

// Sites go first because they hold references into the hub, then the hub, then the scheduler; a
// failure to delete the stat file is ignored.
TMediaKit::~TMediaKit() {
  FSites.clear();
  FHub.reset();
  FScheduler->Shutdown();
  std::error_code ignored;
  std::filesystem::remove(FStatFile, ignored);
}

TMediaSite& TMediaKit::AddSite(int32_t ASiteID, const std::string& ANickName) {
  // Ids must be positive, since 0 is the server, and must not be taken already.
  if (ASiteID <= 0 || FSites.count(ASiteID)) throw std::invalid_argument("site id");
  TSite& comm = FHub->AddSite(ASiteID);
  const auto bus = MakeKVX<TKVXBusSimpleImpl>();
  comm.Context->AddContextObject("InternalAppBus", TKVXPtr<IKVXInterface>(bus));
  const auto groups = comm.ClientOf<IKVXCommMulticastAddressManager>(MakeCommAddress(0, 120));
  // The site's clients use a proxy to the server's multicast manager at 0.120.
  comm.Clients->SetMultiCastAddressManager(groups);
  const auto users = MakeKVX<TKitUserList>();
  auto site = std::make_unique<TMediaSite>(TMediaSite{
      comm, bus, users, groups, comm.ClientOf<IKVXCommServiceRegistry>(MakeCommAddress(0, 118)),
      MakeKVX<TKVXRemoteStreamServerFactory>(comm.Clients, users),
      MakeKVX<TKVXLocalStreamServerFactory>()});
  // Default nickname, e.g. site 3 becomes "user3".
  const std::string nick = ANickName.empty() ? "user" + std::to_string(ASiteID) : ANickName;
  FNickNames[ASiteID] = nick;
  // Each existing site hears of the newcomer as a remote user, and the newcomer hears of each
  // existing site; FNickNames supplies their names.
  for (const auto& [id, other] : FSites) {
    other->Users->Join(ASiteID, nick, false);
    users->Join(id, FNickNames[id], false);
  }
  // The site's own entry is added last and marked local.
  users->Join(ASiteID, nick, true);
  // The returned reference stays valid because the site lives behind a unique_ptr in the map.
  return *FSites.emplace(ASiteID, std::move(site)).first->second;
}

void TMediaKit::Leave(int32_t ASiteID) {
  // Detaching the hub site stops its traffic; its own list and its FSites entry stay as they were.
  FHub->Attach(ASiteID, nullptr);
  for (const auto& [id, site] : FSites)
    if (id != ASiteID) site->Users->Leave(ASiteID);
}

// An unknown id throws std::out_of_range from at.
TMediaSite& TMediaKit::Site(int32_t ASiteID) { return *FSites.at(ASiteID); }

void TMediaKit::Step(uint32_t AMilliseconds) {
  Clock->Advance(AMilliseconds);
  // The wait is bounded at 60 s, and the helper throws because it is not inside a gtest assertion
  // context.
  if (!FScheduler->WaitSettled(std::chrono::milliseconds(60000)))
    throw std::runtime_error("the scheduler did not settle");
}

void TMediaKit::RunMainThread() {
  const auto loop = GlobalHeadlessMainLoop();
  // Loops until a pass runs nothing, so calls queued by other calls also run.
  while (loop->ProcessQueued() > 0) {
  }
}

void TMediaKit::SetCPUUsage(int APercent) {
  {
    // Busy APercent of 100 since boot: the first sample reads exactly that.
    std::ofstream stat(FStatFile, std::ios::trunc);
    // E.g. 37 writes "cpu  37 0 0 63 0 0 0 0 0 0": 37 busy out of 100 in total.
    stat << "cpu  " << APercent << " 0 0 " << (100 - APercent) << " 0 0 0 0 0 0\n";
  }
  SetGlobalCPUStatPath(FStatFile);
  // The path is set and sampled at once, so the next GetTotalCPUUsage already answers the new
  // value.
  SampleGlobalCPUUsage();
}

}  // namespace kvx::test
