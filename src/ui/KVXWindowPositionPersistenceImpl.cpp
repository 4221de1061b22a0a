#include "ui/KVXWindowPositionPersistenceImpl.h"

#include <QWidget>

#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXApplicationMainForm.h"
#include "ui/KVXMainFormManager.h"

namespace kvx {

TKVXWindowPositionPersistence::TKVXWindowPositionPersistence(TKVXPtr<IKVXIniConfig> AIniConfig)
    : FIniConfig(std::move(AIniConfig)) {
  KVX_ASSERT(FIniConfig, "AIniConfig");
}

bool TKVXWindowPositionPersistence::Read(TKVXRect& ARect, TKVXWindowState& AWindowState) {
  const TKVXIniConfigWindow& w = FIniConfig->Window();
  if (w.Width < 0 || w.Height < 0) return false;
  ARect = KVXBoundsRect(w.Left, w.Top, w.Width, w.Height);
  AWindowState =
      (w.State == wsMinimized || w.State == wsMaximized) ? TKVXWindowState(w.State) : wsNormal;
  return true;
}

void TKVXWindowPositionPersistence::Write() {
  QWidget* form = GetApplicationMainForm();
  if (!form) return;
  TKVXIniConfigWindow& w = FIniConfig->Window();
  const Qt::WindowStates states = form->windowState();
  // A maximized or minimized window is stored with the bounds it goes back to.
  QRect bounds = form->geometry();
  if ((states & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) &&
      !form->normalGeometry().isEmpty())
    bounds = form->normalGeometry();
  w.Left = bounds.x();
  w.Top = bounds.y();
  w.Width = bounds.width();
  w.Height = bounds.height();
  w.State = (states & Qt::WindowMinimized)   ? wsMinimized
            : (states & Qt::WindowMaximized) ? wsMaximized
                                             : wsNormal;
  FIniConfig->Save();
}

}  // namespace kvx
