/*
 * Keeps the process's single notification instance in a mutex-guarded holder that the three free
 * functions read and replace.
 */
#include "meeting/contracts/KVXVisualNotification.h"

#include <mutex>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

struct TVisualNotificationHolder {
  std::mutex Lock;
  TKVXPtr<IKVXVisualNotification> Instance;
};

TVisualNotificationHolder& VisualNotificationHolder() {
  // Never destroyed: a notification shown while the process ends finds the holder still there.
  static auto* holder = new TVisualNotificationHolder;
  return *holder;
}

}  // namespace

TKVXPtr<IKVXVisualNotification> FindVisualNotification() {
  auto& holder = VisualNotificationHolder();
  std::lock_guard lock(holder.Lock);
  return holder.Instance;
}

TKVXPtr<IKVXVisualNotification> GetVisualNotification() {
  // Goes through FindVisualNotification, so the lock is taken only once.
  auto instance = FindVisualNotification();
  KVX_ASSERT(instance, "vn");
  return instance;
}

void SetVisualNotification(const TKVXPtr<IKVXVisualNotification>& AValue) {
  auto& holder = VisualNotificationHolder();
  // Declared before the guard, so the replaced instance is released after the lock is dropped.
  TKVXPtr<IKVXVisualNotification> previous;
  std::lock_guard lock(holder.Lock);
  previous = std::exchange(holder.Instance, AValue);
}

}  // namespace kvx
