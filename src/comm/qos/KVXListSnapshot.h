#pragma once
// A copy of a listener list, taken under its lock, so the listeners are called outside it and
// may leave or join meanwhile. Any thread.

#include <vector>

#include "foundation/containers/KVXInterfaceList.h"

namespace kvx {

// The elements that support T, in order.
template <class T>
std::vector<TKVXPtr<T>> ListSnapshot(IKVXInterfaceList& AList) {
  std::vector<TKVXPtr<T>> items;
  TKVXInterfaceListLock lock(AList);
  items.reserve(size_t(AList.GetCount()));
  for (int i = 0; i < AList.GetCount(); ++i)
    if (auto item = Supports<T>(AList.Get(i))) items.push_back(std::move(item));
  return items;
}

}  // namespace kvx
