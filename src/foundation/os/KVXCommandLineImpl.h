/*
 * Declares the two objects behind the factories: a map from lower-case command names to executors,
 * and an interpreter that keeps one getter for its lifetime.
 */
#pragma once
// The command map and interpreter. Threads: see KVXCommandLine.h.

#include <map>
#include <mutex>

#include "foundation/os/KVXCommandLine.h"

namespace kvx {

class TKVXCommandLineMap : public TKVXInterfacedObject, public virtual IKVXCommandLineMap {
 public:
  TKVXPtr<IKVXCommandLineExecutor> GetExecutor(const std::string& ACommand) override;
  void AddExecutor(const std::string& ACommand,
                   const TKVXPtr<IKVXCommandLineExecutor>& AExecutor) override;
  std::vector<std::string> GetCommandList() override;

 private:
  std::mutex FLock;
  std::map<std::string, TKVXPtr<IKVXCommandLineExecutor>> FCommandLineMap;  // lower-case keys
};

class TKVXCommandLineInterpreter : public TKVXInterfacedObject,
                                   public virtual IKVXCommandLineInterpreter {
 public:
  explicit TKVXCommandLineInterpreter(TKVXPtr<IKVXCommandLineExecutorGetter> ACommandLineMap);
  void Interpret(const std::string& ACommandLine, std::string& AResult) override;

 private:
  std::recursive_mutex FLock;  // serialises command execution
  // Never null, as the constructor asserts; it may be any getter, not only a TKVXCommandLineMap.
  const TKVXPtr<IKVXCommandLineExecutorGetter> FCommandLineMap;
};

}  // namespace kvx
