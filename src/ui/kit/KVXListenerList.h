#pragma once
// The listeners of a model or a view, told in registration order. A broadcast walks a copy and
// calls only those still registered: a listener removed meanwhile (itself included) is not called
// any more, one added is called from the next broadcast. Main thread only.

#include <algorithm>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

template <class L>
class TKVXListenerList {
 public:
  // A listener already present, or nullptr, is not added.
  void Add(const TKVXPtr<L>& AListener) {
    if (AListener && !Contains(AListener)) FItems.push_back(AListener);
  }
  void Remove(const TKVXPtr<L>& AListener) {
    std::erase_if(FItems, [&](const TKVXPtr<L>& AItem) { return AItem == AListener; });
  }
  bool Contains(const TKVXPtr<L>& AListener) const {
    return std::find(FItems.begin(), FItems.end(), AListener) != FItems.end();
  }
  size_t Count() const { return FItems.size(); }
  void Clear() { FItems.clear(); }

  template <class F>
  void Broadcast(F&& ACall) {
    const std::vector<TKVXPtr<L>> copy = FItems;
    for (const TKVXPtr<L>& listener : copy)
      if (Contains(listener)) ACall(listener);
  }

 private:
  std::vector<TKVXPtr<L>> FItems;
};

}  // namespace kvx
