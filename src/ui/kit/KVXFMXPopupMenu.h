#pragma once
// Menus and small panels shown as popups inside their own window: the menu control lies on a
// background over the whole window that catches clicks outside the menu, placed next to the
// control that opened it. Main thread only.

#include <QPointF>
#include <QSizeF>

#include "foundation/object/KVXInterface.h"
#include "ui/KVXStage.h"

class QWidget;

namespace kvx {

class IKVXFMXPopupMenu : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0FAA5056-EF96-4710-B5FE-67431BCE65AC}");
  // All but SetButtonHeight, GetSize and GetControlSite do nothing unless the site's window is a
  // windowed stage view.
  virtual void Show() = 0;
  // The code's own hiding: the site is not told.
  virtual void Hide() = 0;
  virtual bool IsOpened() = 0;
  // In the site's coordinates.
  virtual void SetPosition(const QPointF& Value) = 0;
  // In the window's coordinates.
  virtual void SetAbsPosition(const QPointF& Value) = 0;
  virtual void SetSize(const QSizeF& Value) = 0;
  // The opening button's height, for the automatic margin.
  virtual void SetButtonHeight(double AValue) = 0;
  virtual QSizeF GetSize() = 0;
  virtual QWidget* GetControlSite() = 0;
};

// A popup that carries a stage, so that a whole scene can be pushed into it.
class IKVXFMXPopupMenuStageView : public virtual IKVXFMXPopupMenu {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0D773BCD-928F-4384-B8A7-BA6CFF10BCC7}");
  virtual TKVXPtr<IKVXFmxStageView> GetStageView() = 0;
};

}  // namespace kvx
