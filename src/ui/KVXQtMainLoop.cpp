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
  QMetaObject::invokeMethod(
      FReceiver,
      [this, proc = std::move(AProc)] {
        // A procedure that raises is reported and the loop goes on.
        try {
          proc();
        } catch (const std::exception& e) {
          GlobalUtilsLog()->LogError(this, e, "");
        } catch (...) {
          GlobalUtilsLog()->LogError(this, "Unknown exception in a queued procedure");
        }
      },
      Qt::QueuedConnection);
}

}  // namespace kvx
