#pragma once
// A proxy settings cache that only counts its clearings. Any thread.

#include <atomic>
#include <string>

#include "config/legacy/KVXProxySettings.h"

namespace kvx::test {

class TCountingProxyCache : public TKVXInterfacedObject, public virtual IKVXProxySettingsCache {
 public:
  void Clear() override { ++Clears; }
  void Add(const std::string&, const TKVXPtr<IKVXProxySettings>&) override {}
  void Remove(const std::string&) override {}
  std::atomic<int> Clears{0};
};

}  // namespace kvx::test
