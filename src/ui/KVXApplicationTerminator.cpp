/*
 * Keeps the terminator behind a mutex. Get copies the reference under the lock. Set swaps the new
 * terminator in, so the old one is released with the parameter after the lock is freed.
 */
#include "ui/KVXApplicationTerminator.h"

#include <mutex>

namespace kvx {
namespace {
struct TTerminatorHolder {
  std::mutex Lock;
  TKVXPtr<IKVXApplicationTerminator> Terminator;
};
TTerminatorHolder& Holder() {
  static TTerminatorHolder holder;
  return holder;
}
}  // namespace

TKVXPtr<IKVXApplicationTerminator> GetApplicationTerminator() {
  std::lock_guard lock(Holder().Lock);
  return Holder().Terminator;
}

void SetApplicationTerminator(TKVXPtr<IKVXApplicationTerminator> ATerminator) {
  std::lock_guard lock(Holder().Lock);
  Holder().Terminator.Swap(ATerminator);
}

}  // namespace kvx
