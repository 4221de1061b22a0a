#pragma once
// The connected-user list of one meeting connection: it mirrors the server's user manager, tells
// local listeners of arrivals, departures and rights changes, and is the local user's rights
// manager. Created after the authentication with the local session id and the user manager's
// proxy, which it holds weakly: once the proxy is gone every server call is skipped.
//
// Main thread: the server's calls arrive there (the published listener is called in the main
// thread) and scenes call from there. FLock (re-entrant) guards the entries where they change and
// where listeners are registered; the weak listener list's own lock is taken after it. Listener
// callbacks run under both, so a listener must not wait for another thread that needs them.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comm/remote/KVXCommUserManager.h"
#include "comm/remote/KVXConnectedUserList.h"
#include "comm/remote/KVXRemotableObject.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/timers/KVXChronoTrigger.h"
#include "meeting/inmeeting/KVXInMeetingRightsManager.h"

namespace kvx {

class TKVXConnectedUserEntry : public TKVXInterfacedObject,
                               public virtual IKVXAttendee,
                               public virtual IKVXConnectedUserEntry {
 public:
  // ASessionID above 0 and a nickname are asserted ("sid", "nn").
  TKVXConnectedUserEntry(int32_t ASessionID, TKVXInMeetingRights ARights, std::string ANickName,
                         std::string ALogin, bool ALocalUser, bool AIsSpecialGatewayUser);

  int32_t GetSessionID() override { return FSessionID; }
  std::string GetNickName() override { return FNickName; }
  bool GetLocalUser() override { return FLocalUser; }
  TKVXInMeetingRights GetRights() override { return FRights; }
  std::string GetLogin() override { return FLogin; }
  bool IsSpecialGatewayUser() override { return FIsSpecialGatewayUser; }
  void SetRights(TKVXInMeetingRights ARights) { FRights = ARights; }

 private:
  const int32_t FSessionID;
  const std::string FNickName;
  const bool FLocalUser;
  TKVXInMeetingRights FRights;
  const std::string FLogin;
  const bool FIsSpecialGatewayUser;
};

class TKVXConnectedUserList final : public TKVXUserRemotableObject,
                                    public virtual IKVXInMeetingRightsManager,
                                    public virtual IKVXCommUserManagerListener,
                                    public virtual IKVXConnectedUserList {
 public:
  // Registers with the user manager at once (a nil one is asserted, "nacum"). AScheduler times
  // the forced disconnections (nullptr: the process's scheduler). AGatewayDomain marks the
  // gateway participants (KVXGatewayAddress.h); when not given, the machine policy's value is read
  // once, here.
  TKVXConnectedUserList(int32_t ALocalSession, const TKVXPtr<IKVXCommUserManager>& ACommUserManager,
                        TKVXPtr<TSchedulerThread> AScheduler = nullptr,
                        std::optional<std::string> AGatewayDomain = std::nullopt);
  // Unregisters from the user manager while its proxy lives.
  ~TKVXConnectedUserList() override;

  // The in-process bus for the imminent-disconnection notice; may stay unset.
  void SetBus(const TKVXPtr<IKVXBus>& ABus) { FBus = ABus; }

  // IKVXConnectedUserList
  void RegisterChangeListener(const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) override;
  void UnregisterChangeListener(const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) override;
  void UnregisterAllChangeListeners() override;
  bool IsUserConnected(const std::string& ANickName) override;
  TKVXPtr<IKVXConnectedUserEntry> FindUserBySessionID(int32_t ASessionID) override;
  TKVXPtr<IKVXCommUserManager> GetCommUserManager() override;

  // IKVXInMeetingRightsManager
  void SetModerateDisplayerCallFactory(
      const TKVXPtr<IKVXModerateDisplayerCallFactory>& AFactory) override;
  void AskRight(TKVXInMeetingRight ARight) override;
  TKVXInMeetingRights GetMyRights() override;
  TKVXPtr<IKVXAttendee> GetMyAttendee() override;
  int32_t GetMyID() override { return FLocalSession; }
  bool GiveRights(const TKVXPtr<IKVXAttendee>& AAttendee, TKVXInMeetingRights ARights) override;
  TKVXAttendees GetAttendeeList() override;
  void RegisterAsRightsChangeAware(
      const TKVXPtr<IKVXInMeetingRightsChangeAware>& AListener) override;
  void UnRegisterAsRightsChangeAware(
      const TKVXPtr<IKVXInMeetingRightsChangeAware>& AListener) override;
  void DisconnectAttendee(int32_t ASessionID) override;
  bool IsSpecialGatewayUser(int32_t ASessionID) override;

  // IKVXCommUserManagerListener: the server's notices. A user without a positive session id or
  // without a nickname is dropped with a warning.
  void UserChanged(const TKVXPtr<IKVXCommUser>& AUser) override;
  void NewUser(const TKVXPtr<IKVXCommUser>& AUser) override;
  void DisconnectedUser(const TKVXPtr<IKVXCommUser>& AUser) override;
  void AskedRightByUser(const TKVXPtr<IKVXCommUser>& AUser,
                        TKVXInMeetingRight AAskedRights) override;
  void ImminentDisconnection() override;

 private:
  TKVXPtr<TKVXConnectedUserEntry> FindEntry(int32_t ASessionID);
  void NotifyRightsChange(const TKVXPtr<TKVXConnectedUserEntry>& AEntry);
  void ShowRightsRequest(const TKVXPtr<TKVXConnectedUserEntry>& AAsker, const char* AMessageId);

  std::recursive_mutex FLock;
  std::vector<TKVXPtr<TKVXConnectedUserEntry>> FConnectedUserList;  // in arrival order
  TKVXPtr<IKVXWeakRefList> FChangeListeners;
  TKVXPtr<IKVXWeakRef> FCommUserManager;
  const int32_t FLocalSession;
  TKVXPtr<IKVXBus> FBus;
  std::vector<TKVXPtr<IKVXInMeetingRightsChangeAware>> FInMeetingRightsChangeAwareList;
  TKVXAttendees FAttendees;
  TKVXPtr<IKVXModerateDisplayerCallFactory> FModerateDisplayerCallFactory;
  const TKVXPtr<TSchedulerThread> FScheduler;
  const std::string FGatewayDomain;
  // What the server is given as the listener: it forwards to this list while the list lives and
  // stays whole while the list unregisters it in its destructor (the list itself could not be
  // named on the wire any more by then).
  TKVXPtr<IKVXCommUserManagerListener> FServerListener;
};

}  // namespace kvx
