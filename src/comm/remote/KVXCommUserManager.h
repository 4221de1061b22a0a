/*
 * Declares how a client follows the users of a meeting: the user value sent by content, the
 * listener the server calls back, and the manager the client calls. Each KVX_REMOTABLE table lists
 * every remote method with its argument names and one wire kind per argument, in the same order as
 * the parameters. A client hands its listener to RegisterListener and then hears NewUser,
 * UserChanged, DisconnectedUser, AskedRightByUser and ImminentDisconnection through it. Calls on
 * the manager carry user ids as 32-bit integers and rights either as one right or as a rights
 * object.
 */
#pragma once
// The meeting server's user manager (at 0.121), the listener through which it tells a client of
// users, and the comm user, which travels by content. One-way remote calls.

#include <cstdint>

#include "comm/remote/KVXInMeetingRights.h"
#include "comm/remote/KVXRemotable.h"

namespace kvx {

// One connected user. Travels by content (session id, nickname, rights, login); its operations
// are local only.
class IKVXCommUser : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B4BE9A02-E409-4CF6-A60C-FA34541D6B05}");
  virtual int32_t GetSessionID() = 0;
  virtual TKVXGuid GetSessionGUID() = 0;
  virtual std::string GetNickName() = 0;
  virtual std::string GetConnectionNickname() = 0;
  virtual std::string GetLogin() = 0;
  virtual TKVXInMeetingRights GetRights() = 0;
  virtual void HasNetworkActivity() = 0;
  virtual int64_t GetLastNetworkInactiviyDuration() = 0;
};
// Marked as content rather than remotable, so none of these getters appears in a method table.
KVX_CONTENT_INTERFACE(IKVXCommUser);

class IKVXCommUserManagerListener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{53CEDA16-B1CE-4581-B4BC-047A878C2DB8}");
  virtual void UserChanged(const TKVXPtr<IKVXCommUser>& AUser) = 0;
  virtual void NewUser(const TKVXPtr<IKVXCommUser>& AUser) = 0;
  virtual void DisconnectedUser(const TKVXPtr<IKVXCommUser>& AUser) = 0;
  // One right ordinal from TKVXInMeetingRight, sent as wkEnum, not the TKVXInMeetingRights byte.
  virtual void AskedRightByUser(const TKVXPtr<IKVXCommUser>& AUser,
                                TKVXInMeetingRight AAskedRights) = 0;
  virtual void ImminentDisconnection() = 0;
};
// Each entry is (method, argument names, wire kinds), and the kinds pair up with the arguments by
// position. For example, AskedRightByUser sends its user as wkInterface and its right as wkEnum.
KVX_REMOTABLE(IKVXCommUserManagerListener, IKVXInterface, (UserChanged, (AUser), (wkInterface)),
              (NewUser, (AUser), (wkInterface)), (DisconnectedUser, (AUser), (wkInterface)),
              (AskedRightByUser, (AUser, AAskedRights), (wkInterface, wkEnum)),
              (ImminentDisconnection, (), ()));

class IKVXCommUserManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B208520C-E654-4598-89D3-87C7BB62AF66}");
  virtual void RegisterListener(const TKVXPtr<IKVXCommUserManagerListener>& AListener) = 0;
  virtual void UnregisterListener(const TKVXPtr<IKVXCommUserManagerListener>& AListener) = 0;
  // Asks for a single right by ordinal. GiveRights below sends a whole rights set as an interface.
  virtual void AskRight(int32_t ASourceUserID, TKVXInMeetingRight ARight) = 0;
  virtual void GiveRights(int32_t ASourceUserID, int32_t ADestUserID,
                          const TKVXPtr<IKVXInMeetingRights>& ARights) = 0;
  // Targets one user id. ImminentDisconnectionForAll takes no argument and has an empty kind list.
  virtual void ImminentDisconnection(int32_t AUserID) = 0;
  virtual void ImminentDisconnectionForAll() = 0;
  virtual void ForceUserDisconnection(int32_t ASourceUserID, int32_t ADestUserID) = 0;
};
KVX_REMOTABLE(IKVXCommUserManager, IKVXInterface, (RegisterListener, (AListener), (wkInterface)),
              (UnregisterListener, (AListener), (wkInterface)),
              (AskRight, (ASourceUserID, ARight), (wkInt32, wkEnum)),
              (GiveRights, (ASourceUserID, ADestUserID, ARights), (wkInt32, wkInt32, wkInterface)),
              (ImminentDisconnection, (AUserID), (wkInt32)), (ImminentDisconnectionForAll, (), ()),
              (ForceUserDisconnection, (ASourceUserID, ADestUserID), (wkInt32, wkInt32)));

}  // namespace kvx
