/*
 * Keeps the meeting's communication groups as a list of groups of session ids, with group 0 made
 * by the constructor and never removed. AddOrChangeSessionOfGroup and RemoveSessionFromGroup share
 * RemoveFromGroupAt, which takes a session out and drops a group other than 0 that falls below two
 * members. Serialize writes the list as content, and Unserialize appends groups read from content.
 */
#include "meeting/inmeeting/KVXGroupListImpl.h"

#include <algorithm>

#include "comm/remote/KVXContentReader.h"
#include "comm/remote/KVXRemoteWire.h"
#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {

void TKVXGroup::Remove(TKVXSessionID ASessionID) {
  const auto it = std::find(FSessionIDList.begin(), FSessionIDList.end(), ASessionID);
  if (it != FSessionIDList.end()) FSessionIDList.erase(it);
}

bool TKVXGroup::IsSessionPresent(TKVXSessionID ASessionID) {
  return std::find(FSessionIDList.begin(), FSessionIDList.end(), ASessionID) !=
         FSessionIDList.end();
}

TKVXSessionID TKVXGroup::GetSessionByIndex(int32_t AIndex) {
  // An index outside 0 to Count() - 1 raises EKVXArgumentOutOfRange.
  if (AIndex < 0 || size_t(AIndex) >= FSessionIDList.size())
    throw EKVXArgumentOutOfRange(SArgumentOutOfRange);
  return FSessionIDList[size_t(AIndex)];
}

TKVXGroupList::TKVXGroupList() { FGroupList.push_back(MakeKVX<TKVXGroup>(0)); }

TKVXPtr<IKVXGroup> TKVXGroupList::GetGroupById(int32_t AGroupId) {
  for (const auto& group : FGroupList)
    if (group->GetGroupId() == AGroupId) return group;
  return nullptr;
}

TKVXPtr<IKVXGroup> TKVXGroupList::GetGroupByIndex(int32_t AIndex) {
  if (AIndex < 0 || size_t(AIndex) >= FGroupList.size())
    throw EKVXArgumentOutOfRange(SArgumentOutOfRange);
  return FGroupList[size_t(AIndex)];
}

TKVXPtr<IKVXGroup> TKVXGroupList::GetGroupBySession(TKVXSessionID ASessionID) {
  for (const auto& group : FGroupList)
    if (group->IsSessionPresent(ASessionID)) return group;
  return nullptr;
}

void TKVXGroupList::RemoveFromGroupAt(size_t AIndex, TKVXSessionID ASessionID) {
  const TKVXPtr<IKVXGroup> group = FGroupList[AIndex];
  group->Remove(ASessionID);
  // Group 3 holding {5, 7} that loses 5 is left with one member and is erased, so session 7 ends
  // up in no group. Group 0 stays even when empty.
  if (group->GetGroupId() != 0 && group->Count() < 2)
    FGroupList.erase(FGroupList.begin() + std::ptrdiff_t(AIndex));
}

void TKVXGroupList::AddOrChangeSessionOfGroup(TKVXSessionID ASessionID, int32_t ANewGroupId) {
  // Only the first group in list order that holds the session loses it.
  for (size_t i = 0; i < FGroupList.size(); ++i)
    if (FGroupList[i]->IsSessionPresent(ASessionID)) {
      RemoveFromGroupAt(i, ASessionID);
      break;
    }
  // If no group has the target id, including one just erased by the removal above, the session
  // ends up in no group.
  if (const auto target = GetGroupById(ANewGroupId)) target->Add(ASessionID);
}

void TKVXGroupList::RemoveSessionFromGroup(TKVXSessionID ASessionID) {
  // The search runs from the end, so if several groups hold the session only the last of them
  // loses it.
  for (size_t i = FGroupList.size(); i-- > 0;)
    if (FGroupList[i]->IsSessionPresent(ASessionID)) {
      RemoveFromGroupAt(i, ASessionID);
      return;
    }
}

TKVXPtr<IKVXGroup> TKVXGroupList::CreateAndAddNewGroup() {
  // The counter is incremented before use, so the first group created is group 1. A new group
  // starts empty.
  const TKVXPtr<IKVXGroup> group = MakeKVX<TKVXGroup>(++FNbGroupCreated);
  FGroupList.push_back(group);
  return group;
}

std::string TKVXGroupList::Serialize() {
  // Every field takes 4 bytes. Group 0 empty plus group 1 with two members gives 4 + 8 + (8 + 8) =
  // 28 bytes.
  size_t size = 4;
  for (const auto& group : FGroupList) size += 8 + 4 * size_t(group->Count());
  TKVXRemotePayloadWriter writer(size);
  writer.Int(int32_t(FGroupList.size()), 4);
  for (const auto& group : FGroupList) {
    writer.Int(group->GetGroupId(), 4);
    writer.Int(group->Count(), 4);
    for (int32_t i = 0; i < group->Count(); ++i) writer.Int(group->GetSessionByIndex(i), 4);
  }
  const TKVXBytes bytes = writer.Take();
  return std::string(bytes.begin(), bytes.end());
}

void TKVXGroupList::Unserialize(const std::string& AFrom, int) {
  TKVXContentReader reader("IKVXGroupList", AFrom);
  if (AFrom.empty()) reader.Refuse("content empty");
  // A group takes at least its id and its member count.
  const int32_t groupCount = reader.Count(8);
  // Groups are collected first and appended only after every read has succeeded, so a read error
  // raised partway leaves FGroupList unchanged.
  std::vector<TKVXPtr<IKVXGroup>> received;
  received.reserve(size_t(groupCount));
  for (int32_t g = 0; g < groupCount; ++g) {
    const int32_t groupId = reader.Int32();
    // Each member count is checked by the reader against 4 bytes per member before the array is
    // read.
    received.push_back(MakeKVX<TKVXGroup>(groupId, reader.Int32Array(reader.Count(4))));
  }
  FGroupList.insert(FGroupList.end(), received.begin(), received.end());
}

}  // namespace kvx
