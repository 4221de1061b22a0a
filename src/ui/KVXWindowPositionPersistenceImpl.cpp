/*
 * Maps the ini file's Window section to window bounds and state. Read turns the stored numbers
 * into a rect and one of the known states. Write takes the bounds and state from the application
 * main form and saves the file at once.
 */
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
  // A negative width or height marks no stored position; a zero size still counts as stored.
  if (w.Width < 0 || w.Height < 0) return false;
  ARect = KVXBoundsRect(w.Left, w.Top, w.Width, w.Height);
  // The file holds the number; anything but the two known states reads as normal.
  const auto stored = TKVXWindowState(w.State);
  // For example, a stored 7 reads as wsNormal.
  AWindowState = (stored == TKVXWindowState::wsMinimized || stored == TKVXWindowState::wsMaximized)
                     ? stored
                     : TKVXWindowState::wsNormal;
  return true;
}

void TKVXWindowPositionPersistence::Write() {
  QWidget* form = GetApplicationMainForm();
  // Without a main form nothing is written or saved.
  if (!form) return;
  TKVXIniConfigWindow& w = FIniConfig->Window();
  const Qt::WindowStates states = form->windowState();
  // A maximized or minimized window is stored with the bounds it goes back to.
  QRect bounds = form->geometry();
  // Full-screen also stores the normal geometry, but a window that is only full-screen is stored
  // with state wsNormal.
  if ((states & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) &&
      !form->normalGeometry().isEmpty())
    bounds = form->normalGeometry();
  w.Left = bounds.x();
  w.Top = bounds.y();
  w.Width = bounds.width();
  w.Height = bounds.height();
  // Minimized is tested first, so a window flagged both minimized and maximized is stored as
  // minimized.
  const TKVXWindowState state = (states & Qt::WindowMinimized)   ? TKVXWindowState::wsMinimized
                                : (states & Qt::WindowMaximized) ? TKVXWindowState::wsMaximized
                                                                 : TKVXWindowState::wsNormal;
  w.State = static_cast<int32_t>(state);
  FIniConfig->Save();
}

}  // namespace kvx
