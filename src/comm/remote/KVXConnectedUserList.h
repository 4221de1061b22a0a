#pragma once
// The participants connected to a meeting as the client sees them: one entry per user, and the
// listeners told of arrivals and departures. Declared here because the media graph below the
// meeting library follows the participants too; the meeting library implements the list. Main
// thread.

#include <cstdint>
#include <string>

#include "comm/remote/KVXInMeetingRights.h"

namespace kvx {

class IKVXCommUserManager;

class IKVXConnectedUserEntry : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2F43C11D-B2FD-413C-AC8C-B09BB49893E2}");
  virtual int32_t GetSessionID() = 0;
  virtual std::string GetNickName() = 0;
  virtual bool GetLocalUser() = 0;
  virtual TKVXInMeetingRights GetRights() = 0;
};

// A session id is the site id of that participant.
class IKVXConnectedUserChangeAware : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{87C03DEB-F900-4A1D-B64D-70697D47E781}");
  virtual void UserConnected(int32_t ASessionID, const std::string& ANickName, bool ALocalUser) = 0;
  virtual void UserDisconnected(int32_t ASessionID) = 0;
};

class IKVXConnectedUserList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4308E26B-ABFB-46D7-9A65-CB311394F284}");
  // Held weakly (the listener must be weakly referencable); a listener already registered stays
  // registered once. A new one hears UserConnected at once for every participant present.
  virtual void RegisterChangeListener(const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) = 0;
  virtual void UnregisterChangeListener(const TKVXPtr<IKVXConnectedUserChangeAware>& AListener) = 0;
  virtual void UnregisterAllChangeListeners() = 0;
  // An entry with exactly this nickname (case-sensitive).
  virtual bool IsUserConnected(const std::string& ANickName) = 0;
  // nullptr when no participant has this session id.
  virtual TKVXPtr<IKVXConnectedUserEntry> FindUserBySessionID(int32_t ASessionID) = 0;
  // The server's user manager while its proxy lives, else nullptr.
  virtual TKVXPtr<IKVXCommUserManager> GetCommUserManager() = 0;
};

}  // namespace kvx
