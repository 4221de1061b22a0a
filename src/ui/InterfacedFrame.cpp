/*
 * Counts references on interface-held widgets. _AddRef and _Release move an atomic count; the
 * release that reaches zero marks the count as destroying, asserts the main thread, and then
 * deletes the widget, later or at once. The destructor and the parent-change check report a widget
 * that some other owner deletes. The finalizable variant checks Finalize just before the last
 * release.
 */
#include "ui/InterfacedFrame.h"

#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TInterfacedFrame::TInterfacedFrame(const char* ADestroyCode)
    : QWidget(nullptr), FDestroyCode(ADestroyCode) {
  KVX_ASSERT(IsMainThread(), "c");
}

TInterfacedFrame::~TInterfacedFrame() {
  // Deleted by something other than its last reference (a Qt parent, for example).
  if (RefCount() != 0)
    UtilsLogError(this, "Invalid pointer operation: %d references remain", int(RefCount()));
}

int32_t TInterfacedFrame::_AddRef() noexcept { return FRefCount.fetch_add(1) + 1; }

int32_t TInterfacedFrame::_Release() noexcept {
  const int32_t now = FRefCount.fetch_sub(1) - 1;
  if (now == 0) {
    // Sets the high bit: RefCount masks it and still reads 0, but the count now records that
    // destruction has begun.
    FRefCount.fetch_or(DestroyingFlag);
    KVX_ASSERT(IsMainThread(), (std::string(FDestroyCode) + KVXClassName(typeid(*this))).c_str());
    QCoreApplication* app = QCoreApplication::instance();
    // Deletion is deferred only when an application exists and this is its thread; otherwise the
    // widget is deleted before the return.
    if (app && app->thread() == QThread::currentThread()) {
      hide();
      deleteLater();
    } else {
      delete this;
    }
  }
  return now;
}

bool TInterfacedFrame::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ParentChange)
    KVX_ASSERT(!parentWidget(), "TInterfacedFrame.SetParent");
  return QWidget::event(AEvent);
}

int32_t TFinalizableInterfacedFrame::_Release() noexcept {
  // A count of 1 here means this call is the last release; FFinalizableDisabled skips the Finalize
  // check.
  if (RefCount() == 1 && !FFinalizableDisabled)
    CheckFinalizeCalledCount(FFinalizeCalledCount, false, KVXClassName(typeid(*this)).c_str());
  return TInterfacedFrame::_Release();
}

}  // namespace kvx
