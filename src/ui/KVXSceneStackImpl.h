#pragma once
// The stack of scene controllers of one stage. Any thread per call (see IKVXSceneStack).

#include <mutex>
#include <string>
#include <vector>

#include "ui/KVXStage.h"

namespace kvx {

class TKVXSceneStack : public TKVXInterfacedObject, public virtual IKVXSceneStack {
 public:
  void Push(const TKVXPtr<IKVXSceneController>& ASceneController) override;
  TKVXPtr<IKVXSceneController> Pop() override;
  int Count() override;
  TKVXPtr<IKVXSceneController> GetItem(int AIndex) override;
  void SetDebugName(const std::string& AName) override;

 private:
  std::recursive_mutex FLock;
  std::vector<TKVXPtr<IKVXSceneController>> FList;  // duplicates allowed
  std::string FName;
};

}  // namespace kvx
