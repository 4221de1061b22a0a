/*
 * Builds a popup by moving the menu control onto a hidden background panel that covers the stage
 * root of the site's window; Show raises and reveals that background, and Hide only hides it.
 * Every public call except the size getter first goes through PrepareBackground. The background is
 * therefore made on first need, once the site sits in a windowed stage view, and calls made before
 * that do nothing. Positions are mapped into background coordinates and placed by PlaceAt. The
 * stage-view variant adds a content panel, padded 4 on each side, under the menu control to host a
 * sub-stage.
 */
#include "ui/kit/KVXFMXPopupMenuImpl.h"

#include <cmath>

#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXFMXSubStageViewImpl.h"
#include "ui/KVXStageViews.h"
#include "ui/kit/KVXClientArea.h"

namespace kvx {
namespace {

// The last release may come from a handler running on one of these widgets (a click on the
// background, a scene button in the popup's stage): they go on the next loop turn.
void DeleteLater(QWidget* AWidget) {
  if (!AWidget) return;
  AWidget->hide();
  AWidget->deleteLater();
}

}  // namespace

TKVXFMXPopupMenu::TKVXFMXPopupMenu(QWidget* AControl, QWidget* AControlSite, bool AAutoMargin)
    : FControl(AControl), FControlSite(AControlSite), FAutoMargin(AAutoMargin) {
  KVX_ASSERT(AControl, "nc");
  KVX_ASSERT(AControlSite, "ns");
  PrepareBackground();
}

TKVXFMXPopupMenu::~TKVXFMXPopupMenu() { DeleteLater(FBackground); }

bool TKVXFMXPopupMenu::PrepareBackground() {
  if (FBackground) return true;
  if (!FControlSite || !FControl) return false;
  // The site may not yet stand in a window of the stage kind; then this returns false and the next
  // call tries again.
  auto* window = dynamic_cast<IKVXWindowedFmxStageView*>(FControlSite->window());
  QWidget* root = window ? window->GetFmxRoot() : nullptr;
  if (!root) return false;
  FBackground = new TKVXPanel(root);
  FBackground->SetStyleLookup(KPopupBackgroundStyle);
  FBackground->hide();
  AlignToClientArea(FBackground);
  FBackground->SetHitTest(true);
  FBackground->OnClick = [this](QObject*) { OutsideClick(); };
  // The menu control is now a child of the background, so deleting the background also deletes it.
  FControl->setParent(FBackground);
  return true;
}

void TKVXFMXPopupMenu::Finalize() {
  TFinalizableInterfacedObject::Finalize();
  Hide();
}

void TKVXFMXPopupMenu::Show() {
  if (!PrepareBackground()) return;
  FControl->show();
  FBackground->raise();
  FBackground->show();
}

void TKVXFMXPopupMenu::Hide() {
  if (PrepareBackground()) FBackground->hide();
}

bool TKVXFMXPopupMenu::IsOpened() { return PrepareBackground() && FBackground->isVisible(); }

void TKVXFMXPopupMenu::SetPosition(const QPointF& Value) {
  if (!PrepareBackground()) return;
  QWidget* window = FControlSite->window();
  // The point goes from site to window, then from window to background, since the site and the
  // background need not be related directly.
  PlaceAt(FBackground->mapFrom(window, FControlSite->mapTo(window, Value)));
}

void TKVXFMXPopupMenu::SetAbsPosition(const QPointF& Value) {
  if (PrepareBackground()) PlaceAt(FBackground->mapFrom(FBackground->window(), Value));
}

void TKVXFMXPopupMenu::PlaceAt(const QPointF& ABackgroundPos) {
  double y = ABackgroundPos.y();
  const double h = FControl->height();
  // No room below: above the opening button.
  if (FAutoMargin && FBackground->height() < y + 1.5 * h) y = y - h - FButtonHeight;
  FControl->move(int(std::lround(ABackgroundPos.x())), int(std::lround(y)));
}

void TKVXFMXPopupMenu::SetSize(const QSizeF& Value) {
  if (PrepareBackground())
    FControl->resize(int(std::lround(Value.width())), int(std::lround(Value.height())));
}

QSizeF TKVXFMXPopupMenu::GetSize() { return FControl ? QSizeF(FControl->size()) : QSizeF(); }

void TKVXFMXPopupMenu::OutsideClick() {
  Hide();
  // The handler may release this popup: nothing of it is used afterwards.
  if (auto* site = dynamic_cast<TKVXControl*>(FControlSite.data()); site && site->OnClick) {
    const TKVXSenderEvent handler = site->OnClick;
    handler(nullptr);
  }
}

// --- TKVXFMXPopupMenuStageView

TKVXFMXPopupMenuStageView::TKVXFMXPopupMenuStageView(QWidget* AControl, QWidget* AControlSite,
                                                     bool AAutoMargin)
    : TKVXFMXPopupMenu(AControl, AControlSite, AAutoMargin) {
  FContent = new TKVXPanel(AControl);
  FStageView = MakeKVX<TKVXFMXSubStageView>(FContent.data());
  FContent->SetMargins({4, 4, 4, 4});
  AlignToClientArea(FContent);
  FContent->show();
}

TKVXFMXPopupMenuStageView::~TKVXFMXPopupMenuStageView() {
  FStageView = nullptr;
  DeleteLater(FContent);
}

}  // namespace kvx
