/*
 * Address list helpers that keep insertion order and compare addresses by site and object id with
 * linear scans.
 */
#include "comm/message/KVXMsgCommon.h"

#include <algorithm>

#include <fmt/format.h>

namespace kvx {

std::string TKVXCommAddress::ToString() const { return fmt::format("{}.{}", SiteId, ObjId); }

int TKVXCommAddresses::IndexOf(const TKVXCommAddress& AAddr) const {
  const auto it = std::find(Items.begin(), Items.end(), AAddr);
  return it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
}

void TKVXCommAddresses::Add(const TKVXCommAddress& AAddr) {
  // Each Add scans the list, so AddArray of n addresses costs up to n times the list length.
  if (IndexOf(AAddr) < 0) Items.push_back(AAddr);
}

void TKVXCommAddresses::AddArray(const TKVXCommAddressArray& AArray) {
  for (const auto& a : AArray) Add(a);
}

void TKVXCommAddresses::Remove(const TKVXCommAddress& AAddr) {
  const auto it = std::find(Items.begin(), Items.end(), AAddr);
  if (it != Items.end()) Items.erase(it);
}

void TKVXCommAddresses::RemoveAll(int32_t ASiteID) {
  // The order of the remaining entries is kept.
  std::erase_if(Items, [ASiteID](const TKVXCommAddress& a) { return a.SiteId == ASiteID; });
}

}  // namespace kvx
