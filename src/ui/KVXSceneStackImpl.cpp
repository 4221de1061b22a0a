/*
 * Uses a vector as a last-in, first-out stack of scene controllers, with each call locking a
 * recursive mutex for its own duration.
 */
#include "ui/KVXSceneStackImpl.h"

namespace kvx {

void TKVXSceneStack::Push(const TKVXPtr<IKVXSceneController>& ASceneController) {
  std::lock_guard lock(FLock);
  FList.push_back(ASceneController);
}

TKVXPtr<IKVXSceneController> TKVXSceneStack::Pop() {
  std::lock_guard lock(FLock);
  // Popping an empty stack returns a null pointer rather than failing.
  if (FList.empty()) return {};
  TKVXPtr<IKVXSceneController> last = std::move(FList.back());
  FList.pop_back();
  return last;
}

int TKVXSceneStack::Count() {
  std::lock_guard lock(FLock);
  return int(FList.size());
}

TKVXPtr<IKVXSceneController> TKVXSceneStack::GetItem(int AIndex) {
  std::lock_guard lock(FLock);
  // Index 0 is the first controller pushed. An index out of range returns null.
  if (AIndex < 0 || AIndex >= int(FList.size())) return {};
  return FList[size_t(AIndex)];
}

void TKVXSceneStack::SetDebugName(const std::string& AName) {
  std::lock_guard lock(FLock);
  FName = AName;
}

}  // namespace kvx
