/*
 * Helpers for scene item controls. They find styled sub-controls and named children, and forward
 * clicks and mouse-downs with the interface attached to a control. They also strip data and click
 * handlers from a control tree, build cross-process event parameters, and colour shapes and text
 * from the active style's brushes. A missing style or brush leaves the target unchanged.
 */
#include "ui/kit/KVXFmxSceneItem.h"

#include <QString>

#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/kit/KVX.FMX.Helpers.h"
#include "ui/style/KVXStyleManager.h"

namespace kvx {
namespace {
// No active style, or a brush lookup that throws EKVXInvalidCast, gives nullopt, and the callers
// then leave their controls as they are.
std::optional<TAlphaColor> StyleBrush(const std::string& AName) {
  const TKVXPtr<TKVXStyleBook> style = ActiveStyle();
  if (!style) return std::nullopt;
  try {
    return style->BrushColor(AName);
  } catch (const EKVXInvalidCast&) {
    return std::nullopt;
  }
}
}  // namespace

TKVXControl* FindStyleControl(TKVXStyledControl* AControl, const std::string& AStyleName) {
  // nullptr for a null control, a missing resource, or a resource that is not a TKVXControl.
  return AControl ? dynamic_cast<TKVXControl*>(AControl->FindStyleResource(AStyleName)) : nullptr;
}

TKVXControl* FindBackgroundControl(TKVXStyledControl* AControl) {
  return FindStyleControl(AControl, "Background");
}

void FireItemClick(const TKVXPtr<IKVXFmxSceneItemClickListener>& AListener, QObject* AClicked,
                   uint8_t ACode) {
  KVX_ASSERT(AListener, "cl");
  // A null clicked object is ignored, but a missing listener or missing attached data fails an
  // assertion.
  if (!AClicked) return;
  const TKVXPtr<IKVXInterface> data = GetAttachedIntf(AClicked);
  KVX_ASSERT(data, "d");
  auto* widget = qobject_cast<QWidget*>(AClicked);
  // A disabled widget swallows the click; a clicked object that is not a widget always passes.
  if (widget && !widget->isEnabled()) return;
  AListener->ClickOnItem(data, ACode);
}

void FireItemMouseDown(const TKVXPtr<IKVXFmxSceneItemMouseDownListener>& AListener,
                       QObject* AControl, uint8_t ACode, float AX, float AY) {
  // Unlike FireItemClick, a missing listener, control or attached data returns quietly instead of
  // asserting.
  if (!AListener || !AControl) return;
  auto* widget = qobject_cast<QWidget*>(AControl);
  if (widget && !widget->isEnabled()) return;
  const TKVXPtr<IKVXInterface> data = GetAttachedIntf(AControl);
  if (data) AListener->MouseDownOnItem(data, ACode, AX, AY);
}

void ClearItemControl(QObject* AControl) {
  if (!AControl) return;
  // Only controls that already have a holder are cleared; the others are left as they are.
  if (FindIntfHolder(AControl)) SetAttachedIntf(AControl, nullptr);
  if (auto* control = dynamic_cast<TKVXControl*>(AControl)) control->OnClick = nullptr;
}

void ClearItemControlTree(QObject* AControl) {
  if (!AControl) return;
  ClearItemControl(AControl);
  for (QObject* child : FmxChildren(AControl)) ClearItemControlTree(child);
}

void DetachItemControl(QWidget* AControl) {
  KVX_ASSERT(AControl, "i");
  // The control is taken off its parent first, then its whole subtree loses its attached data and
  // OnClick handlers.
  AControl->setParent(nullptr);
  ClearItemControlTree(AControl);
}

// "disabled" for a disabled item and an empty suffix for an enabled one.
std::string GetEnabledStyleSuffix(bool AEnabled) { return AEnabled ? "" : "disabled"; }

TKVXPtr<TCrossProcParam> CreateCrossProcParam(const std::string& AElementId,
                                              const TKVXPtr<IKVXInterface>& AItemData,
                                              const std::string& AEvent, int AEventTag) {
  auto param = MakeKVX<TCrossProcParam>();
  param->ElementId = AElementId;
  param->ItemInfos = AItemData;
  param->Event = AEvent;
  param->EventTag = AEventTag;
  return param;
}

TKVXPtr<TCrossProcParam> CreateCrossClickParam(const std::string& AElementId,
                                               const TKVXPtr<IKVXInterface>& AItemData,
                                               int AEventTag) {
  return CreateCrossProcParam(AElementId, AItemData, "click", AEventTag);
}

QObject* FindChildByName(QObject* AControl, const std::string& AName) {
  if (!AControl) return nullptr;
  // Names are compared ignoring case, depth first and in pre-order. Unlike FindByName, the
  // starting control itself is never tested.
  const QString wanted = QString::fromStdString(AName).toLower();
  for (QObject* child : FmxChildren(AControl)) {
    if (child->objectName().toLower() == wanted) return child;
    if (QObject* found = FindChildByName(child, AName)) return found;
  }
  return nullptr;
}

void SetChildShapeFillFromStyle(QObject* AControl, const std::string& AChildName,
                                const std::string& ABrushName) {
  auto* shape = dynamic_cast<TKVXShape*>(FindChildByName(AControl, AChildName));
  const std::optional<TAlphaColor> color = StyleBrush(ABrushName);
  // The brush is looked up even when no matching shape exists, and both are needed before the fill
  // becomes solid.
  if (!shape || !color) return;
  shape->Fill().Kind = TKVXBrush::TKind::Solid;
  shape->Fill().Color = *color;
  shape->update();
}

void SetFirstChildShapeFillFromStyle(QObject* AControl, const std::string& ABrushName) {
  const std::optional<TAlphaColor> color = StyleBrush(ABrushName);
  const std::vector<QObject*> children = FmxChildren(AControl);
  if (!color || children.empty()) return;
  // Only the first child is checked: if it is not a TKVXShape, nothing changes and deeper shapes
  // are not searched.
  if (auto* shape = dynamic_cast<TKVXShape*>(children.front())) {
    shape->Fill().Kind = TKVXBrush::TKind::Solid;
    shape->Fill().Color = *color;
    shape->update();
  }
}

void SetChildTextColorFromStyle(QObject* AControl, const std::string& AChildName,
                                const std::string& ABrushName) {
  auto* text = dynamic_cast<TKVXText*>(FindChildByName(AControl, AChildName));
  const std::optional<TAlphaColor> color = StyleBrush(ABrushName);
  // A missing or non-text child, or no brush colour, leaves the text unchanged.
  if (!text || !color) return;
  text->TextSettings().FontColor = *color;
  text->TextSettingsChanged();
}

}  // namespace kvx
