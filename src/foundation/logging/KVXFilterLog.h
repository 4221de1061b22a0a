#pragma once
// Base of every sink: holds the sink's level; Log does nothing. Any thread.

#include <atomic>

#include "foundation/logging/KVXLogging.h"
#include "foundation/object/KVXWeakRefImpl.h"

namespace kvx {

class TKVXFilterLog : public TKVXWeakInterfacedObject, public virtual IKVXSpecificLogger {
 public:
  TKVXFilterLog() = default;
  void Log(const TLogItem&) override {}
  TKVXLogLevel GetLogLevel() override { return FLevel.load(std::memory_order_relaxed); }
  void SetLogLevel(TKVXLogLevel ALevel) override {
    FLevel.store(ALevel, std::memory_order_relaxed);
  }

 protected:
  bool Passes(const TLogItem& AItem) const {
    return AItem.LogType >= FLevel.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<TKVXLogLevel> FLevel{lvInfo};
};

}  // namespace kvx
