#pragma once
// A sink that keeps every record it passes, and a scope that installs a dispatcher globally.

#include <mutex>
#include <vector>

#include "foundation/logging/KVXFilterLog.h"
#include "foundation/logging/KVXLogDispatcherImpl.h"

namespace kvx::test {

class TRecordingSink : public TKVXFilterLog {
 public:
  void Log(const TLogItem& AItem) override {
    if (!Passes(AItem)) return;
    std::lock_guard lock(FLock);
    FItems.push_back(AItem);
  }
  std::vector<TLogItem> Items() {
    std::lock_guard lock(FLock);
    return FItems;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> m;
    for (const auto& i : Items()) m.push_back(i.LogMessage);
    return m;
  }

 private:
  std::mutex FLock;
  std::vector<TLogItem> FItems;
};

// A dispatcher published as GlobalLogging and GlobalUtilsLog for the scope, with a recorder.
struct TDispatcherScope {
  TKVXPtr<TKVXLogDispatcher> Dispatcher = MakeKVX<TKVXLogDispatcher>();
  TKVXPtr<TRecordingSink> Sink = MakeKVX<TRecordingSink>();
  explicit TDispatcherScope(TKVXLogLevel ALevel = lvDebug) {
    Sink->SetLogLevel(ALevel);
    Dispatcher->AddLogger(TKVXPtr<IKVXSpecificLogger>(Sink));
    SetGlobalLogging(TKVXPtr<IKVXLogging>(Dispatcher));
    SetGlobalUtilsLog(TKVXPtr<KVXUtilsLogHook>(Dispatcher));
  }
  ~TDispatcherScope() { FinalizeLogDispatcher(); }
};

}  // namespace kvx::test
