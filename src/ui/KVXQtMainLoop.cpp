#include "ui/KVXQtMainLoop.h"

#include <exception>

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
  FQueue.push_back(std::move(AProc));
  QMetaObject::invokeMethod(
      FReceiver, [this] { RunOne(); }, Qt::QueuedConnection);
}

void TKVXQtMainLoop::HandOver(const TKVXPtr<IKVXMainLoop>& ANext) {
  std::lock_guard lock(FLock);
  if (!ANext || ANext.get() == this) {  // installed once more: it keeps what comes again
    FNext = nullptr;
    return;
  }
  for (auto& proc : FQueue) ANext->Queue(std::move(proc));
  FQueue.clear();
  FNext = ANext;
}

void TKVXQtMainLoop::RunOne() {
  TKVXProc proc;
  {
    std::lock_guard lock(FLock);
    if (FQueue.empty()) return;  // handed over meanwhile
    proc = std::move(FQueue.front());
    FQueue.pop_front();
  }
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
