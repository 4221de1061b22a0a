/*
 * Keeps the meeting's connected users as entries mirrored from the server's user manager, and acts
 * as the local user's rights manager. The constructor publishes a forwarding listener that holds
 * the list only weakly, so the server's notices reach NewUser, UserChanged, DisconnectedUser,
 * AskedRightByUser and ImminentDisconnection only while the list lives. Those handlers add, update
 * or drop entries, then call the weakly held change listeners and the strongly held rights
 * listeners. Each call to the server looks the manager up through its weak reference, and
 * AskRight, GiveRights and DisconnectAttendee skip the call once the manager is gone.
 */
#include "meeting/inmeeting/KVXConnectedUserListImpl.h"

#include <algorithm>
#include <memory>

#include "comm/KVXClientCommunicator.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"
#include "foundation/threads/KVXThreadPool.h"
#include "foundation/timers/KVXDefer.h"
#include "meeting/contracts/KVXModerateDisplayerCallFactory.h"
#include "meeting/contracts/KVXVisualNotification.h"
#include "meeting/inmeeting/KVXCommUserImpl.h"
#include "meeting/inmeeting/KVXGatewayAddress.h"
#include "meeting/inmeeting/KVXInMeetingRightsImpl.h"

namespace kvx {
namespace {

// The wait between the imminent-disconnection notice and the forced disconnection in
// DisconnectAttendee: 2000 ms, so 2 seconds.
constexpr uint32_t KConnectedUserForceDelayMs = 2000;
// The integer payload that ImminentDisconnection sends on the bus.
constexpr int32_t KImminentDisconnectionMark = 1337;

// A right read from the wire may be any byte; one past bit 7 is no right at all.
constexpr TKVXInMeetingRights ConnectedUserRightBit(TKVXInMeetingRight ARight) {
  // Right 3 gives 1 << 3 = 8. A right of 8 or more gives 0, so any test against it is false and
  // the shift never goes past bit 7.
  return unsigned(ARight) < 8 ? TKVXInMeetingRights(1u << unsigned(ARight)) : 0;
}

// The translated text with its "%s" replaced; nothing in a translation is taken for a format.
std::string FillConnectedUserText(std::string AText, const std::string& AValue) {
  // Only the first "%s" is replaced. For "%s asks" and "X" the result is "X asks". A text without
  // "%s" comes back unchanged.
  const size_t at = AText.find("%s");
  if (at != std::string::npos) AText.replace(at, 2, AValue);
  return AText;
}

// What the server holds as the list's listener: published in the main thread, it hands every
// call to the list while the list lives.
class TKVXConnectedUserListListener final : public TKVXRemotableObject,
                                            public virtual IKVXCommUserManagerListener {
 public:
  // The server's calls come in on the main thread. The list is held by weak reference, so the
  // server's hold on this listener never keeps the list alive.
  explicit TKVXConnectedUserListListener(TKVXPtr<IKVXWeakRef> AList) : FList(std::move(AList)) {
    SetRemoteCallType(TKVXCommReceiverType::rtInMainThread);
  }
  void UserChanged(const TKVXPtr<IKVXCommUser>& AUser) override {
    if (const auto list = List()) list->UserChanged(AUser);
  }
  void NewUser(const TKVXPtr<IKVXCommUser>& AUser) override {
    if (const auto list = List()) list->NewUser(AUser);
  }
  void DisconnectedUser(const TKVXPtr<IKVXCommUser>& AUser) override {
    if (const auto list = List()) list->DisconnectedUser(AUser);
  }
  void AskedRightByUser(const TKVXPtr<IKVXCommUser>& AUser,
                        TKVXInMeetingRight AAskedRights) override {
    if (const auto list = List()) list->AskedRightByUser(AUser, AAskedRights);
  }
  void ImminentDisconnection() override {
    if (const auto list = List()) list->ImminentDisconnection();
  }

 private:
  TKVXPtr<IKVXCommUserManagerListener> List() {
    // This is null once the list is destroyed, and every forwarding method then does nothing.
    return FList->GetAs<IKVXCommUserManagerListener>();
  }
  const TKVXPtr<IKVXWeakRef> FList;
};

// Holds the listener list's own lock for a scope.
class TKVXChangeListenersLock {
 public:
  // The lock is taken in the constructor and released in the destructor. Copying is deleted, so
  // each lock is released exactly once.
  explicit TKVXChangeListenersLock(IKVXWeakRefList& AList) : FList(AList) { FList.Lock(); }
  ~TKVXChangeListenersLock() { FList.Unlock(); }
  TKVXChangeListenersLock(const TKVXChangeListenersLock&) = delete;
  TKVXChangeListenersLock& operator=(const TKVXChangeListenersLock&) = delete;

 private:
  IKVXWeakRefList& FList;
};

// Accepts a user only if it is non-null, has a session id above 0 and has a non-empty nickname.
// These are the same conditions the entry constructor asserts, so a bad notice is logged and never
// reaches those asserts.
bool IsAcceptableCommUser(TKVXLogSelf ASelf, const char* AOperation,
                          const TKVXPtr<IKVXCommUser>& AUser) {
  if (!AUser) {
    UtilsLogWarning(ASelf, "%s without a user dropped", AOperation);
    return false;
  }
  const int32_t session = AUser->GetSessionID();
  const size_t nickname = AUser->GetNickName().size();
  if (session > 0 && nickname > 0) return true;
  UtilsLogWarning(ASelf, "%s dropped: session id %d, nickname of %d bytes", AOperation, session,
                  int(nickname));
  return false;
}

}  // namespace

TKVXConnectedUserEntry::TKVXConnectedUserEntry(int32_t ASessionID, TKVXInMeetingRights ARights,
                                               std::string ANickName, std::string ALogin,
                                               bool ALocalUser, bool AIsSpecialGatewayUser)
    : FSessionID(ASessionID),
      FNickName(std::move(ANickName)),
      FLocalUser(ALocalUser),
      FRights(ARights),
      FLogin(std::move(ALogin)),
      FIsSpecialGatewayUser(AIsSpecialGatewayUser) {
  KVX_ASSERT(FSessionID > 0, "sid");
  KVX_ASSERT(!FNickName.empty(), "nn");
}

TKVXConnectedUserList::TKVXConnectedUserList(int32_t ALocalSession,
                                             const TKVXPtr<IKVXCommUserManager>& ACommUserManager,
                                             TKVXPtr<TSchedulerThread> AScheduler,
                                             std::optional<std::string> AGatewayDomain)
    : FChangeListeners(NewWeakRefList()),
      FLocalSession(ALocalSession),
      FScheduler(std::move(AScheduler)),
      FGatewayDomain(AGatewayDomain ? std::move(*AGatewayDomain) : GatewayDomainFromPolicy()) {
  KVX_ASSERT(ACommUserManager, "nacum");
  // The manager is held weakly, so this list never keeps the proxy alive. GetCommUserManager
  // returns null once the proxy is gone.
  FCommUserManager = MakeWeakRef(ACommUserManager);
  SetRemoteCallType(TKVXCommReceiverType::rtInMainThread);
  FServerListener = MakeKVX<TKVXConnectedUserListListener>(MakeWeakRef(this));
  // The list registers at once, so server notices can arrive as soon as construction ends.
  ACommUserManager->RegisterListener(FServerListener);
}

TKVXConnectedUserList::~TKVXConnectedUserList() {
  // Unregisters only while the proxy still lives. RunWithoutRaising keeps a failing remote call
  // from leaving the destructor as an exception.
  if (const auto manager = WeakRefGetAs<IKVXCommUserManager>(FCommUserManager))
    RunWithoutRaising(this, "UnregisterListener",
                      [&] { manager->UnregisterListener(FServerListener); });
}

TKVXPtr<TKVXConnectedUserEntry> TKVXConnectedUserList::FindEntry(int32_t ASessionID) {
  // A linear search in arrival order that returns the first entry with that session. NewUser never
  // stores two entries with the same session.
  for (const auto& entry : FConnectedUserList)
    if (entry->GetSessionID() == ASessionID) return entry;
  return nullptr;
}

void TKVXConnectedUserList::NotifyRightsChange(const TKVXPtr<TKVXConnectedUserEntry>& AEntry) {
  // A copy: a listener may register or unregister others from its callback.
  const auto listeners = FInMeetingRightsChangeAwareList;
  const TKVXPtr<IKVXAttendee> attendee(AEntry);
  for (const auto& listener : listeners) listener->OnRightsChange(attendee);
}

void TKVXConnectedUserList::RegisterChangeListener(
    const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) {
  KVX_ASSERT(AListener, "cl");
  // FLock is held across both the add and the replay. A NewUser from another thread therefore
  // waits and then notifies the now-registered listener, so no arrival is missed or reported
  // twice.
  std::lock_guard lock(FLock);
  {
    TKVXChangeListenersLock listLock(*FChangeListeners);
    // A listener that is already registered is left as it is and gets no second replay.
    if (FChangeListeners->IndexOf(AListener) >= 0) return;
    FChangeListeners->Add(AListener);
  }
  // Replays the users already present, in arrival order, so a late listener sees the same arrivals
  // as an early one.
  for (const auto& entry : FConnectedUserList)
    AListener->UserConnected(entry->GetSessionID(), entry->GetNickName(), entry->GetLocalUser());
}

void TKVXConnectedUserList::UnregisterChangeListener(
    const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) {
  KVX_ASSERT(AListener, "cl");
  std::lock_guard lock(FLock);
  FChangeListeners->Remove(AListener);
}

void TKVXConnectedUserList::UnregisterAllChangeListeners() {
  std::lock_guard lock(FLock);
  FChangeListeners->Clear();
}

bool TKVXConnectedUserList::IsUserConnected(const std::string& ANickName) {
  std::lock_guard lock(FLock);
  // Compares nicknames exactly. Several users may share one nickname; any match gives true.
  return std::any_of(FConnectedUserList.begin(), FConnectedUserList.end(),
                     [&](const auto& AEntry) { return AEntry->GetNickName() == ANickName; });
}

TKVXPtr<IKVXConnectedUserEntry> TKVXConnectedUserList::FindUserBySessionID(int32_t ASessionID) {
  return FindEntry(ASessionID);
}

TKVXPtr<IKVXCommUserManager> TKVXConnectedUserList::GetCommUserManager() {
  return WeakRefGetAs<IKVXCommUserManager>(FCommUserManager);
}

void TKVXConnectedUserList::SetModerateDisplayerCallFactory(
    const TKVXPtr<IKVXModerateDisplayerCallFactory>& AFactory) {
  // With no factory set, ShowRightsRequest returns early, so right requests show no prompt.
  FModerateDisplayerCallFactory = AFactory;
}

void TKVXConnectedUserList::AskRight(TKVXInMeetingRight ARight) {
  if (const auto manager = GetCommUserManager()) manager->AskRight(FLocalSession, ARight);
}

TKVXInMeetingRights TKVXConnectedUserList::GetMyRights() {
  const auto mine = FindEntry(FLocalSession);
  // Gives 0 until the local user's own entry has arrived.
  return mine ? mine->GetRights() : TKVXInMeetingRights(0);
}

// Null until the local user's entry has arrived.
TKVXPtr<IKVXAttendee> TKVXConnectedUserList::GetMyAttendee() { return FindEntry(FLocalSession); }

bool TKVXConnectedUserList::GiveRights(const TKVXPtr<IKVXAttendee>& AAttendee,
                                       TKVXInMeetingRights ARights) {
  KVX_ASSERT(AAttendee, "att");
  const auto manager = GetCommUserManager();
  if (!manager) return false;
  manager->GiveRights(FLocalSession, AAttendee->GetSessionID(),
                      MakeKVX<TKVXInMeetingRightsObj>(ARights));
  // True only means the request went to the manager. An entry's rights change only when a later
  // UserChanged notice arrives.
  return true;
}

TKVXAttendees TKVXConnectedUserList::GetAttendeeList() {
  // Rebuilt from the entries on every call, in arrival order.
  FAttendees.assign(FConnectedUserList.begin(), FConnectedUserList.end());
  return FAttendees;
}

void TKVXConnectedUserList::RegisterAsRightsChangeAware(
    const TKVXPtr<IKVXInMeetingRightsChangeAware>& AListener) {
  KVX_ASSERT(AListener, "rl");
  // There is no duplicate check. A listener added twice is called twice, and each
  // UnRegisterAsRightsChangeAware removes one copy.
  FInMeetingRightsChangeAwareList.push_back(AListener);
  // The new listener is told at once about the local user's current rights, if that entry exists
  // yet.
  if (const auto mine = FindEntry(FLocalSession)) AListener->OnRightsChange(mine);
}

void TKVXConnectedUserList::UnRegisterAsRightsChangeAware(
    const TKVXPtr<IKVXInMeetingRightsChangeAware>& AListener) {
  auto& list = FInMeetingRightsChangeAwareList;
  const auto it = std::find(list.begin(), list.end(), AListener);
  if (it != list.end()) list.erase(it);
}

void TKVXConnectedUserList::DisconnectAttendee(int32_t ASessionID) {
  const auto manager = GetCommUserManager();
  if (!manager) return;
  // The server gets the warning now, and the forced disconnection follows after
  // KConnectedUserForceDelayMs.
  manager->ImminentDisconnection(ASessionID);
  // The list stays alive until the forced disconnection has gone, and is let go on the main
  // thread, inside the procedure, rather than on the scheduler's thread.
  auto holder = std::make_shared<TKVXPtr<TKVXConnectedUserList>>(this);
  DeferInMain(
      [holder, ASessionID] {
        // Moving the reference out leaves the shared holder empty, so the list is released when
        // this call ends, on the main thread. The null check covers a holder that was already
        // emptied.
        const TKVXPtr<TKVXConnectedUserList> list = std::move(*holder);
        if (!list) return;
        // The manager is looked up again because it may be gone after the delay. The local session
        // is sent as the user forcing the disconnection.
        if (const auto now = list->GetCommUserManager())
          now->ForceUserDisconnection(list->FLocalSession, ASessionID);
      },
      KConnectedUserForceDelayMs, nullptr, FScheduler);
}

bool TKVXConnectedUserList::IsSpecialGatewayUser(int32_t ASessionID) {
  const auto entry = FindEntry(ASessionID);
  // Returns false for a session that has no entry.
  return entry && entry->IsSpecialGatewayUser();
}

void TKVXConnectedUserList::NewUser(const TKVXPtr<IKVXCommUser>& AUser) {
  if (!IsAcceptableCommUser(this, "NewUser", AUser)) return;
  std::lock_guard lock(FLock);
  const int32_t session = AUser->GetSessionID();
  // A session that already has an entry is ignored. No second entry is made and no notice is sent.
  if (FindEntry(session)) return;
  UtilsLogDebug(this, "[NEW USER] %s", CommUserToString(*AUser));
  const std::string login = AUser->GetLogin();
  const auto entry = MakeKVX<TKVXConnectedUserEntry>(
      session, AUser->GetRights(), AUser->GetNickName(), login, session == FLocalSession,
      IsGatewayLogin(login, FGatewayDomain));
  FConnectedUserList.push_back(entry);
  {
    TKVXChangeListenersLock listLock(*FChangeListeners);
    // The snapshot is taken under the listener list's own lock. References whose target is gone
    // give null and are skipped.
    for (const auto& ref : FChangeListeners->Snapshot())
      if (const auto listener = ref->GetAs<IKVXConnectedUserChangeAware>())
        listener->UserConnected(session, entry->GetNickName(), entry->GetLocalUser());
  }
  // Rights listeners hear of the new entry only after every change listener has been told of the
  // arrival.
  NotifyRightsChange(entry);
}

void TKVXConnectedUserList::UserChanged(const TKVXPtr<IKVXCommUser>& AUser) {
  if (!IsAcceptableCommUser(this, "UserChanged", AUser)) return;
  UtilsLogDebug(this, "[CHANGED USER] %s", CommUserToString(*AUser));
  const int32_t session = AUser->GetSessionID();
  // The message is shown on every change notice for the local session, whatever changed, and
  // before the entry lookup below.
  if (session == FLocalSession) {
    if (const auto notification = FindVisualNotification())
      notification->Show(GetRSText("RSRightsChangedMsg"), "", nullptr, nullptr, false,
                         TKVXVisualNotificationType::vntInformation);
  }
  const auto entry = FindEntry(session);
  // An unknown session updates nothing. If it is the local one, the message above has already been
  // shown.
  if (!entry) return;
  // Only the rights are taken from the notice. An entry's nickname, login and flags never change
  // after it is created.
  entry->SetRights(AUser->GetRights());
  NotifyRightsChange(entry);
}

void TKVXConnectedUserList::DisconnectedUser(const TKVXPtr<IKVXCommUser>& AUser) {
  // Unlike the other notices, only null is rejected here. Any session that matches an entry
  // removes it.
  if (!AUser) return;
  std::lock_guard lock(FLock);
  const int32_t session = AUser->GetSessionID();
  const auto it =
      std::find_if(FConnectedUserList.begin(), FConnectedUserList.end(),
                   [&](const auto& AEntry) { return AEntry->GetSessionID() == session; });
  if (it == FConnectedUserList.end()) return;
  // The entry is erased before the listeners are called, so a listener that queries the list no
  // longer finds it.
  FConnectedUserList.erase(it);
  TKVXChangeListenersLock listLock(*FChangeListeners);
  for (const auto& ref : FChangeListeners->Snapshot()) {
    const auto listener = ref->GetAs<IKVXConnectedUserChangeAware>();
    // Listeners already being finalized are skipped, so they are not called on the way out.
    if (listener && !IsIntfFinalized(listener)) listener->UserDisconnected(session);
  }
}

void TKVXConnectedUserList::ShowRightsRequest(const TKVXPtr<TKVXConnectedUserEntry>& AAsker,
                                              const char* AMessageId) {
  const auto factory = FModerateDisplayerCallFactory;
  if (!factory) return;
  // The task is created even when no visual notification is found.
  const auto task = factory->CreateTask();
  if (const auto notification = FindVisualNotification())
    notification->Show(FillConnectedUserText(GetRSText(AMessageId), AAsker->GetNickName()),
                       GetRSText("RSRightsRequestTitle"), nullptr, task, true,
                       TKVXVisualNotificationType::vntInformation);
}

void TKVXConnectedUserList::AskedRightByUser(const TKVXPtr<IKVXCommUser>& AUser,
                                             TKVXInMeetingRight AAskedRights) {
  // Only a local user holding the moderate right handles requests. Without it, or while the local
  // entry is missing, GetMyRights gives 0 and the request is dropped.
  if (!AUser || !(GetMyRights() & ConnectedUserRightBit(TKVXInMeetingRight::crCanModerate))) return;
  const auto asker = FindEntry(AUser->GetSessionID());
  if (!asker) return;
  // If the asker already holds the requested right, no prompt is shown.
  const bool held = (asker->GetRights() & ConnectedUserRightBit(AAskedRights)) != 0;
  // Only the share and send-audio rights lead to a prompt. Requests for any other right are
  // ignored.
  if (AAskedRights == TKVXInMeetingRight::crCanShare && !held)
    ShowRightsRequest(asker, "RSShareRightRequest");
  else if (AAskedRights == TKVXInMeetingRight::crCanSendAudio && !held)
    ShowRightsRequest(asker, "RSTalkRightRequest");
}

void TKVXConnectedUserList::ImminentDisconnection() {
  // With no bus set, the notice is dropped.
  if (FBus)
    FBus->Send(CImminentDisconnectionChannel, MakeKVX<TKVXInteger>(KImminentDisconnectionMark));
}

}  // namespace kvx
