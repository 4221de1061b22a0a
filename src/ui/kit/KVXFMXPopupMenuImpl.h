#pragma once
// The popup menu over its window's stage root and its stage-carrying variant. Main thread only.

#include <QPointer>
#include <QWidget>

#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "ui/kit/KVXFMXPopupMenu.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx {

inline constexpr const char* KPopupBackgroundStyle = "background_popup_panelstyle";

// The menu control passes to the background, a child of the window's stage root, and goes
// with it. An outside click hides the popup and then calls the site's OnClick with a nil sender
// (so that an opening toggle can reset itself).
class TKVXFMXPopupMenu : public TFinalizableInterfacedObject, public virtual IKVXFMXPopupMenu {
 public:
  // AControl and AControlSite are required (assertions "nc", "ns").
  TKVXFMXPopupMenu(QWidget* AControl, QWidget* AControlSite, bool AAutoMargin);
  ~TKVXFMXPopupMenu() override;

  void Finalize() override;
  void Show() override;
  void Hide() override;
  bool IsOpened() override;
  void SetPosition(const QPointF& Value) override;
  void SetAbsPosition(const QPointF& Value) override;
  void SetSize(const QSizeF& Value) override;
  void SetButtonHeight(double AValue) override { FButtonHeight = AValue; }
  QSizeF GetSize() override;
  QWidget* GetControlSite() override { return FControlSite; }

  // nullptr until the site's window is a windowed stage view.
  TKVXPanel* Background() const { return FBackground; }

 private:
  // Made on first need, once the site stands on a windowed stage view.
  bool PrepareBackground();
  void PlaceAt(const QPointF& ABackgroundPos);
  void OutsideClick();

  QPointer<QWidget> FControl;
  QPointer<QWidget> FControlSite;
  QPointer<TKVXPanel> FBackground;
  double FButtonHeight = 0;
  bool FAutoMargin;
};

class TKVXFMXPopupMenuStageView : public TKVXFMXPopupMenu,
                                  public virtual IKVXFMXPopupMenuStageView {
 public:
  // The stage's root fills AControl, 4 inside each side.
  TKVXFMXPopupMenuStageView(QWidget* AControl, QWidget* AControlSite, bool AAutoMargin);
  ~TKVXFMXPopupMenuStageView() override;

  TKVXPtr<IKVXFmxStageView> GetStageView() override { return FStageView; }
  TKVXPanel* Content() const { return FContent; }

 private:
  QPointer<TKVXPanel> FContent;
  TKVXPtr<IKVXFmxStageView> FStageView;
};

}  // namespace kvx
