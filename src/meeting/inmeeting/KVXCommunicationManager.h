#pragma once
// Communication groups of a meeting: sets of session ids whose members talk together, group 0
// being the meeting's main group; and the server's communication manager (at 0.119) with the
// listener through which it sends the meeting kind and the whole group list whenever they
// change. The group list travels by content; the manager's operations are one-way remote calls,
// whose callbacks reach the listener on the main thread.

#include <cstdint>

#include "comm/remote/KVXRemotable.h"
#include "foundation/object/KVXEnum.h"

namespace kvx {

// A user's comm session id.
using TKVXSessionID = int32_t;

class IKVXGroup : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{FA7A8610-65E3-48E2-90D2-F45E18172E64}");
  // Appends; a session already present is added again.
  virtual void Add(TKVXSessionID ASessionID) = 0;
  // Removes the first occurrence.
  virtual void Remove(TKVXSessionID ASessionID) = 0;
  virtual bool IsSessionPresent(TKVXSessionID ASessionID) = 0;
  virtual int32_t GetGroupId() = 0;
  // Raises EKVXArgumentOutOfRange outside the members.
  virtual TKVXSessionID GetSessionByIndex(int32_t AIndex) = 0;
  virtual int32_t Count() = 0;
};

class IKVXGroupList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{DF30C7E7-F8CB-45DB-A1DF-A1960661ACF9}");
  // The first group in list order with that id or holding that session; nullptr when none.
  virtual TKVXPtr<IKVXGroup> GetGroupById(int32_t AGroupId) = 0;
  // Raises EKVXArgumentOutOfRange outside the list.
  virtual TKVXPtr<IKVXGroup> GetGroupByIndex(int32_t AIndex) = 0;
  virtual TKVXPtr<IKVXGroup> GetGroupBySession(TKVXSessionID ASessionID) = 0;
  // Takes the session out of its group (a group other than 0 left with one member goes), then
  // into the group of ANewGroupId when there is one; no group is made here.
  virtual void AddOrChangeSessionOfGroup(TKVXSessionID ASessionID, int32_t ANewGroupId) = 0;
  // Takes the session out of the last group that holds it, with the same dissolving rule.
  virtual void RemoveSessionFromGroup(TKVXSessionID ASessionID) = 0;
  // A new empty group with the next id of this list (1, 2, 3 ...), appended.
  virtual TKVXPtr<IKVXGroup> CreateAndAddNewGroup() = 0;
  virtual int32_t Count() = 0;
};
KVX_CONTENT_INTERFACE(IKVXGroupList);

class IKVXCommunicationListener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{35E3D520-5CCC-4188-9A6C-3A96928B0E27}");
  virtual void CommunicationChanged(TKVXMeetingKind AMeetingKind,
                                    const TKVXPtr<IKVXGroupList>& AGroupList) = 0;
};
KVX_REMOTABLE(IKVXCommunicationListener, IKVXInterface,
              (CommunicationChanged, (AMeetingKind, AGroupList), (wkEnum, wkInterface)));

// At 0.119, implemented by the server only.
class IKVXCommunicationManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8958D55F-BF5B-480D-A9E3-B7C70D2F7247}");
  virtual void RegisterListener(const TKVXPtr<IKVXCommunicationListener>& AListener) = 0;
  virtual void UnregisterListener(const TKVXPtr<IKVXCommunicationListener>& AListener) = 0;
  virtual void SwitchMeetingKind(TKVXMeetingKind AMeetingKind) = 0;
  // Asks that the two users talk together.
  virtual void EnterInComm(TKVXSessionID AFirstSessionId, TKVXSessionID ASecondSessionId) = 0;
  // Takes a user out of every group.
  virtual void OutOfAllComm(TKVXSessionID AASessionId) = 0;
  // Asks the server to send the current state to that listener.
  virtual void NeedUpdate(const TKVXPtr<IKVXCommunicationListener>& AListener) = 0;
};
KVX_REMOTABLE(IKVXCommunicationManager, IKVXInterface,
              (RegisterListener, (AListener), (wkInterface)),
              (UnregisterListener, (AListener), (wkInterface)),
              (SwitchMeetingKind, (AMeetingKind), (wkEnum)),
              (EnterInComm, (AFirstSessionId, ASecondSessionId), (wkInt32, wkInt32)),
              (OutOfAllComm, (AASessionId), (wkInt32)), (NeedUpdate, (AListener), (wkInterface)));

}  // namespace kvx
