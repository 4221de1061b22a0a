/*
 * Builds a styled control's look from the active style's template and keeps it current. A change
 * only marks the control and queues one application on the event loop. The application frees the
 * old element tree, builds the new one from the template or the default lookup, restores the kept
 * captions, and then runs ApplyStyle and OnApplyStyleLookup. Text controls merge their own text
 * settings with those of the style's "text" element and push the result to it. Radio buttons
 * uncheck their group peers and show the "checkmark" element. BuildStyleElement turns a template
 * definition into controls or non-visual elements, recursively.
 */
#include "ui/style/KVXStyledControl.h"

#include <QEvent>
#include <QStyledItemDelegate>

#include "foundation/text/KVXStrUtils.h"
#include "ui/style/KVXStyleManager.h"

namespace kvx {

TKVXStyledControl::TKVXStyledControl(QWidget* AParent) : TKVXControl(AParent) {
  detail::RegisterStyledControl(this);
  FNeedStyleLookup = false;
  // The application is queued rather than run here, because during construction DefaultStyleLookup
  // and ApplyStyle would dispatch to this class's versions, not the subclass's.
  NeedStyleLookup();
}

TKVXStyledControl::~TKVXStyledControl() { detail::UnregisterStyledControl(this); }

void TKVXStyledControl::SetStyleLookup(std::string ALookup) {
  FStyleLookup = std::move(ALookup);
  NeedStyleLookup();
}

void TKVXStyledControl::NeedStyleLookup() {
  FNeedStyleLookup = true;
  // At most one call is queued at a time. Calling SetStyleLookup twice before the loop turns
  // builds only once.
  if (FApplyQueued) return;
  FApplyQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before applying, so a request made during the application queues a fresh call.
        // If showEvent already applied the style, the flag is false and this call returns at once.
        // With this as context, the call is dropped if the control is destroyed first.
        FApplyQueued = false;
        ApplyStyleLookup();
      },
      Qt::QueuedConnection);
}

void TKVXStyledControl::FreeStyle() {
  if (!FStyleRoot) return;
  // Deferred: the element being freed may be the one whose event handler got us here.
  TKVXControl* old = FStyleRoot.data();
  FStyleRoot = nullptr;
  // Detaching at once takes the old tree out of layout and out of FindStyleResource's search, even
  // before the deferred delete runs.
  old->hide();
  old->setParent(nullptr);
  old->deleteLater();
}

void TKVXStyledControl::ApplyStyleLookup() {
  // Only the first call after a request rebuilds; the queued call and showEvent then find nothing
  // to do.
  if (!FNeedStyleLookup) return;
  FNeedStyleLookup = false;
  FreeStyle();
  const TKVXPtr<TKVXStyleBook> style = ActiveStyle();
  const TKVXStyleObjectDef* def = nullptr;
  if (style) {
    def = style->Template(FStyleLookup);
    // A TKVXButton whose StyleLookup names no template falls back to "buttonstyle". If neither
    // exists, def stays null and no elements are built.
    if (!def) def = style->Template(DefaultStyleLookup());
  }
  if (def) {
    QObject* root = BuildStyleElement(*def, this);
    // Only a control root can be aligned. A non-visual root, such as a colour animation or glow,
    // is deleted.
    FStyleRoot = dynamic_cast<TKVXControl*>(root);
    if (FStyleRoot) {
      FStyleRoot->SetAlign(TKVXAlign::Contents);
      // Contents alignment lets Realign size the root to the control, and lower stacks it beneath
      // the control's other children.
      FStyleRoot->lower();
      FStyleRoot->show();
      Realign();
    } else {
      delete root;
    }
  }
  // Captions stored by SetStylesData are restored, because the elements that showed them were just
  // freed.
  for (const auto& [name, value] : FStylesData)
    if (auto* caption = dynamic_cast<IKVXCaption*>(FindStyleResource(name)))
      caption->SetText(value);
  // ApplyStyle runs even when no template was built, so overrides must cope with FindStyleResource
  // returning nullptr.
  ApplyStyle();
  if (OnApplyStyleLookup) OnApplyStyleLookup(this);
}

void TKVXStyledControl::ApplyStyle() {}

QObject* TKVXStyledControl::FindStyleResource(std::string_view AName) const {
  return FindStyleResourceIn(this, AName);
}

void TKVXStyledControl::SetStylesData(const std::string& AName, const std::string& AValue) {
  // Stored first so the text survives later rebuilds. It is shown now if the element exists,
  // otherwise at the next application.
  FStylesData[AName] = AValue;
  if (auto* caption = dynamic_cast<IKVXCaption*>(FindStyleResource(AName)))
    caption->SetText(AValue);
}

std::string TKVXStyledControl::StylesData(const std::string& AName) const {
  auto it = FStylesData.find(AName);
  // An unknown name yields an empty string, the same as a stored empty value.
  return it == FStylesData.end() ? std::string() : it->second;
}

bool TKVXStyledControl::SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue) {
  std::string text;
  if (AName == "StyleLookup" && StyleText(AValue, text)) return SetStyleLookup(text), true;
  return TKVXControl::SetStyleProperty(AName, AValue);
}

void TKVXStyledControl::showEvent(QShowEvent* AEvent) {
  // Builds synchronously before first display, so the control never shows unstyled while the
  // queued call is still pending.
  ApplyStyleLookup();
  TKVXControl::showEvent(AEvent);
}

void TKVXStyledControl::SetDisabledOpacity(double AOpacity) {
  FDisabledOpacity = AOpacity;
  // With Opacity 1 and a disabled opacity of 0.6, a disabled control draws at 0.6. The stored
  // Opacity stays 1.
  ApplyOpacity(isEnabled() ? Opacity() : Opacity() * FDisabledOpacity);
}

void TKVXStyledControl::changeEvent(QEvent* AEvent) {
  if (AEvent->type() == QEvent::EnabledChange)
    ApplyOpacity(isEnabled() ? Opacity() : Opacity() * FDisabledOpacity);
  TKVXControl::changeEvent(AEvent);
}

// --- text controls

void TKVXTextControl::SetText(const std::string& AText) {
  FText = AText;
  PushText();
}

TKVXTextSettings TKVXTextControl::ResultingTextSettings() const {
  TKVXTextSettings r = FTextSettings;
  // Without a "text" element in the applied style, the control's own settings are used whole.
  if (!FHasStyleText) return r;
  const TKVXTextSettings& s = FStyleTextSettings;
  // For example, with StyledSettings set to ssFontColor only, the font and alignment come from the
  // control and only the colour comes from the style.
  if (HasFlag(StyledSettings, TStyledSetting::ssFamily)) r.Font.Family = s.Font.Family;
  if (HasFlag(StyledSettings, TStyledSetting::ssSize)) r.Font.Size = s.Font.Size;
  if (HasFlag(StyledSettings, TStyledSetting::ssStyle)) r.Font.Style = s.Font.Style;
  if (HasFlag(StyledSettings, TStyledSetting::ssFontColor)) r.FontColor = s.FontColor;
  if (HasFlag(StyledSettings, TStyledSetting::ssOther)) {
    r.HorzAlign = s.HorzAlign;
    r.VertAlign = s.VertAlign;
    r.WordWrap = s.WordWrap;
  }
  return r;
}

void TKVXTextControl::TextSettingsChanged() { PushText(); }

void TKVXTextControl::ApplyStyle() {
  auto* text = dynamic_cast<TKVXText*>(FindStyleResource("text"));
  // The style's settings are snapshotted before PushText overwrites the element's settings with
  // the merge. Reading them later would return the merged values instead.
  FHasStyleText = text != nullptr;
  if (text) FStyleTextSettings = text->TextSettings();
  PushText();
}

void TKVXTextControl::PushText() {
  if (auto* text = dynamic_cast<TKVXText*>(FindStyleResource("text"))) {
    text->TextSettings() = ResultingTextSettings();
    text->SetText(FText);
  }
  update();
}

void TKVXButton::Click() {
  // A disabled button ignores the call entirely, so no click handling runs.
  if (isEnabled()) DoClick();
}

// --- radio button

void TKVXRadioButton::SetIsChecked(bool AValue) {
  // The early return limits OnChange to real changes and ends the recursive unchecking below.
  if (AValue == FIsChecked) return;
  FIsChecked = AValue;
  ShowCheck();
  if (AValue) {
    // Unnamed buttons only see direct siblings. Named ones search the whole window, so two buttons
    // named "a" in different panels of one window still uncheck each other.
    QWidget* scope = FGroupName.empty() ? parentWidget() : window();
    if (scope) {
      // The radio button has no meta-object of its own: findChildren would match any control.
      for (QWidget* widget : scope->findChildren<QWidget*>(
               FGroupName.empty() ? Qt::FindDirectChildrenOnly : Qt::FindChildrenRecursively)) {
        auto* other = dynamic_cast<TKVXRadioButton*>(widget);
        // The peer's own OnChange fires here, before this button's.
        if (other && other != this && other->FIsChecked && other->FGroupName == FGroupName)
          other->SetIsChecked(false);
      }
    }
  }
  if (OnChange) OnChange(this);
}

void TKVXRadioButton::ApplyStyle() {
  TKVXTextControl::ApplyStyle();
  // The rebuilt tree has a fresh checkmark element, so its visibility must be set again.
  ShowCheck();
}

void TKVXRadioButton::DoClick() {
  // Checking happens before the base click handling. A click on an already checked button changes
  // nothing and fires no OnChange.
  SetIsChecked(true);
  TKVXTextControl::DoClick();
}

void TKVXRadioButton::ShowCheck() {
  if (auto* check = qobject_cast<QWidget*>(FindStyleResource("checkmark")))
    check->setVisible(FIsChecked);
}

// --- combo box

namespace {
class TItemHeightDelegate : public QStyledItemDelegate {
 public:
  TItemHeightDelegate(int AHeight, QObject* AParent)
      : QStyledItemDelegate(AParent), FHeight(AHeight) {}
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    QSize s = QStyledItemDelegate::sizeHint(AOption, AIndex);
    // Keeps the base width but gives every row the fixed height.
    s.setHeight(FHeight);
    return s;
  }

 private:
  int FHeight;
};
}  // namespace

TKVXComboBox::TKVXComboBox(QWidget* AParent) : QComboBox(AParent) {}

void TKVXComboBox::SetItemHeight(int AHeight) {
  FItemHeight = AHeight;
  setItemDelegate(new TItemHeightDelegate(AHeight, this));
}

// --- building templates

QObject* BuildStyleElement(const TKVXStyleObjectDef& ADef, QWidget* AParent) {
  const std::string& k = ADef.Kind;
  QObject* made = nullptr;
  TKVXControl* control = nullptr;
  TKVXStyleElement* element = nullptr;
  // An unknown kind returns before anything is made, so its children are skipped too.
  if (k == "layout")
    made = control = new TKVXLayout(AParent);
  else if (k == "rectangle")
    made = control = new TKVXRectangle(AParent);
  else if (k == "text")
    made = control = new TKVXText(AParent);
  else if (k == "path")
    made = control = new TKVXPath(AParent);
  else if (k == "styled")
    made = control = new TKVXStyledControl(AParent);
  else if (k == "button")
    made = control = new TKVXButton(AParent);
  else if (k == "label")
    made = control = new TKVXLabel(AParent);
  else if (k == "coloranimation")
    made = element = new TKVXColorAnimation(AParent);
  else if (k == "glow")
    made = element = new TKVXGlowEffect(AParent);
  else
    return nullptr;
  if (control) {
    // Elements let the mouse through unless the style asks for hit testing.
    control->SetHitTest(false);
    // Properties come after the hit-test default so they can override it. Names a control rejects
    // are ignored, since the result is dropped.
    for (const auto& [name, value] : ADef.Properties) control->SetStyleProperty(name, value);
    // Child elements, animations included, get this control as their parent.
    for (const auto& child : ADef.Children) BuildStyleElement(child, control);
    control->show();
  } else {
    // A non-visual element takes only properties; its definition's children are not built.
    for (const auto& [name, value] : ADef.Properties) element->SetStyleProperty(name, value);
    // Attached after the properties so the glow uses the styled colour and softness.
    if (auto* glow = dynamic_cast<TKVXGlowEffect*>(element)) glow->Attach();
  }
  return made;
}

}  // namespace kvx
