#include "ui/KVXQtMainLoop.h"

#include <exception>
#include <utility>

#include <QObject>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXQtMainLoop::TKVXQtMainLoop() : FReceiver(new QObject()) {
  FReceiver->setObjectName("KVXQtMainLoop");
}

TKVXQtMainLoop::~TKVXQtMainLoop() { delete FReceiver; }

void TKVXQtMainLoop::Queue(TKVXProc AProc) {
  std::lock_guard lock(FLock);
  if (FNext) {
    FNext->Queue(std::move(AProc));
    return;
  }
  auto slot = std::make_shared<TSlot>(TSlot{std::move(AProc)});
  FPending.push_back(slot);
  QMetaObject::invokeMethod(
      FReceiver, [this, slot] { Run(slot); }, Qt::QueuedConnection);
}

void TKVXQtMainLoop::HandOver(const TKVXPtr<IKVXMainLoop>& ANext) {
  std::lock_guard lock(FLock);
  if (!ANext || ANext.get() == this) {  // installed once more: it keeps what comes again
    FNext = nullptr;
    return;
  }
  for (const auto& pending : FPending)
    if (auto slot = pending.lock(); slot && slot->Proc) ANext->Queue(std::exchange(slot->Proc, {}));
  FPending.clear();
  FNext = ANext;
}

void TKVXQtMainLoop::Run(const std::shared_ptr<TSlot>& ASlot) {
  TKVXProc proc;
  {
    std::lock_guard lock(FLock);
    proc = std::exchange(ASlot->Proc, {});
    // Forget this one and whatever before it has run or gone; a waiting one stays watched.
    while (!FPending.empty()) {
      const auto front = FPending.front().lock();
      if (front && front != ASlot && front->Proc) break;
      FPending.pop_front();
      if (front == ASlot) break;
    }
  }
  if (!proc) return;  // handed over meanwhile
  // A procedure that raises is reported and the loop goes on.
  try {
    proc();
  } catch (const std::exception& e) {
    GlobalUtilsLog()->LogError(this, e, "");
  } catch (...) {
    GlobalUtilsLog()->LogError(this, "Unknown exception in a queued procedure");
  }
}

}  // namespace kvx
