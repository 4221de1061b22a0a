#pragma once
// The communication groups and their content factory ("IKVXGroupList"). Content, every integer
// 32-bit signed little-endian: the group count, then for each group in list order its id, its
// member count and its members. The creation counter does not travel. A new list holds the
// empty group 0, so a list rebuilt from content has that group before the received ones. Made on
// the thread that reads the call, then used on the main thread.

#include <vector>

#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/object/KVXSerializable.h"
#include "meeting/inmeeting/KVXCommunicationManager.h"
#include "meeting/inmeeting/KVXContentObjectFactory.h"

namespace kvx {

class TKVXGroup : public TKVXInterfacedObject, public virtual IKVXGroup {
 public:
  explicit TKVXGroup(int32_t AGroupId, std::vector<TKVXSessionID> AMembers = {})
      : FGroupId(AGroupId), FSessionIDList(std::move(AMembers)) {}
  void Add(TKVXSessionID ASessionID) override { FSessionIDList.push_back(ASessionID); }
  void Remove(TKVXSessionID ASessionID) override;
  bool IsSessionPresent(TKVXSessionID ASessionID) override;
  int32_t GetGroupId() override { return FGroupId; }
  TKVXSessionID GetSessionByIndex(int32_t AIndex) override;
  int32_t Count() override { return int32_t(FSessionIDList.size()); }

 private:
  int32_t FGroupId;
  std::vector<TKVXSessionID> FSessionIDList;
};

class TKVXGroupList : public TKVXInterfacedObject,
                      public virtual IKVXSerializable,
                      public virtual IKVXGroupList {
 public:
  TKVXGroupList();

  TKVXPtr<IKVXGroup> GetGroupById(int32_t AGroupId) override;
  TKVXPtr<IKVXGroup> GetGroupByIndex(int32_t AIndex) override;
  TKVXPtr<IKVXGroup> GetGroupBySession(TKVXSessionID ASessionID) override;
  void AddOrChangeSessionOfGroup(TKVXSessionID ASessionID, int32_t ANewGroupId) override;
  void RemoveSessionFromGroup(TKVXSessionID ASessionID) override;
  TKVXPtr<IKVXGroup> CreateAndAddNewGroup() override;
  int32_t Count() override { return int32_t(FGroupList.size()); }

  std::string Serialize() override;
  // Appends the groups of AFrom; the position is not used, bytes after the last group are
  // ignored. An empty or damaged content raises EKVXStreamReadError and changes nothing.
  void Unserialize(const std::string& AFrom, int APosition = 0) override;

 private:
  // Takes ASessionID out of the group at AIndex; a group other than 0 left with fewer than two
  // members leaves the list.
  void RemoveFromGroupAt(size_t AIndex, TKVXSessionID ASessionID);

  std::vector<TKVXPtr<IKVXGroup>> FGroupList;
  int32_t FNbGroupCreated = 0;
};

// Rebuilds on a new list, so the received groups follow its empty group 0.
using TKVXGroupListFactory = TKVXContentObjectFactory<TKVXGroupList, IKVXGroupList>;

}  // namespace kvx
