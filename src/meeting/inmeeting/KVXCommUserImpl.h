#pragma once
// The comm user: one connected user as the server's user manager describes it, and its content
// factory ("IKVXCommUser"). Content: session id, nickname, rights byte, login (integers 32-bit
// little-endian, strings UTF-8 after their byte length); the GUID, the connection nickname, the
// access token id and the inactivity time do not travel. Made on the thread that reads the call,
// then read on the main thread.

#include <cstdint>
#include <string>

#include "comm/remote/KVXCommUserManager.h"
#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/object/KVXSerializable.h"
#include "foundation/timers/KVXChronometer.h"
#include "meeting/inmeeting/KVXContentObjectFactory.h"

namespace kvx {

// "nickname (login)", "Session ID: n" and "Rights:     " with the names of the rights, each under
// the first, joined by CR LF: the log's picture of a user.
std::string CommUserToString(IKVXCommUser& AUser);

class TKVXCommUser : public TKVXInterfacedObject,
                     public virtual IKVXSerializable,
                     public virtual IKVXCommUser {
 public:
  TKVXCommUser() : TKVXCommUser(0, "", TKVXInMeetingRights(0), 0, "") {}
  // AClock: nullptr for the system clock.
  TKVXCommUser(int32_t ASessionID, std::string ALogin, TKVXInMeetingRights ARights,
               int64_t AAccessTokenId, std::string ANickName, TKVXPtr<IKVXClock> AClock = nullptr);

  int32_t GetSessionID() override { return FSessionID; }
  TKVXGuid GetSessionGUID() override { return FSessionGUID; }
  std::string GetNickName() override { return FNickname; }
  std::string GetConnectionNickname() override { return FConnectionNickname; }
  std::string GetLogin() override { return FLogin; }
  TKVXInMeetingRights GetRights() override { return FRights; }
  // Restarts the inactivity chronometer.
  void HasNetworkActivity() override;
  // Milliseconds since the creation or the last activity.
  int64_t GetLastNetworkInactiviyDuration() override;

  int64_t GetAccesTokenID() const { return FAccessTokenId; }
  void SetRights(TKVXInMeetingRights ARights) { FRights = ARights; }

  std::string Serialize() override;
  // Reads session id, nickname, rights and login; the position is not used, bytes after the
  // login are ignored. A damaged content raises EKVXStreamReadError and changes nothing.
  void Unserialize(const std::string& AFrom, int APosition = 0) override;

  std::string ToString() { return CommUserToString(*this); }

 private:
  int32_t FSessionID;
  TKVXGuid FSessionGUID;
  std::string FNickname;
  std::string FConnectionNickname;
  int64_t FAccessTokenId;
  TKVXInMeetingRights FRights;
  std::string FLogin;
  TKVXPtr<IKVXChronometer> FInactivityChronometer;
};

// Rebuilds from session id 0, empty texts and rights, access token id 0, then the content.
using TKVXCommUserFactory = TKVXContentObjectFactory<TKVXCommUser, IKVXCommUser>;

}  // namespace kvx
