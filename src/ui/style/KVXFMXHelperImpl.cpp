/*
 * Implements the styling helper over Qt widgets and the kit's style book. The style-element
 * setters share one procedure. It applies the object's pending style lookup, optionally descends
 * to a named style resource, then follows first children down until an element matches. It changes
 * that element and reports the target and the element found to the callback. Colours come from the
 * active style book. AlphaColorToString turns them into Qt colour names or hex, which the CSS
 * writer for HTML labels shortens. OK buttons are tagged at set-up so that their next style
 * application skips the colour animations.
 */
#include "ui/style/KVXFMXHelperImpl.h"

#include <map>

#include <QColor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>

#include "ui/style/KVXHtLabel.h"
#include "ui/style/KVXStyleManager.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx {
namespace {

// The shared procedure of the style-element operations.
template <class TMatch, class TChange>
void StyleElementOperation(QObject* AObject, const std::string& AChildname, bool AMarkNeeded,
                           bool ASearch, TMatch AMatch, TChange AChange,
                           const TKVXFMXHelperCallback& ACallback) {
  // A null object does nothing, and the callback is not called.
  if (!AObject) return;
  // The lookup is applied first so that the search sees the object's current style elements.
  if (auto* styled = dynamic_cast<TKVXStyledControl*>(AObject)) styled->ApplyStyleLookup();
  QObject* target = AObject;
  // An empty name makes the object itself the target. A named resource that cannot be found ends
  // the call without a callback.
  if (!AChildname.empty()) {
    target = FindStyleResourceIn(AObject, AChildname);
    if (!target) return;
    if (auto* styled = dynamic_cast<TKVXStyledControl*>(target)) {
      // Colour, brush and path changes force a fresh lookup on the named element; visibility and
      // width changes do not.
      if (AMarkNeeded) styled->NeedStyleLookup();
      styled->ApplyStyleLookup();
    }
  }
  QObject* found = nullptr;
  // Follows only the first child at each level, never siblings. For target T with first child A,
  // and B as A's first child, the order tested is T, A, B, and A's second child is never tested.
  // When ASearch is false nothing is found, and the callback gets the target with a null element.
  for (QObject* o = target; ASearch && o;) {
    if (AMatch(o)) {
      found = o;
      break;
    }
    const std::vector<QObject*> children = FmxChildren(o);
    o = children.empty() ? nullptr : children.front();
  }
  // The callback runs even when the change throws, and the exception is then rethrown.
  try {
    if (found) AChange(found);
  } catch (...) {
    if (ACallback) ACallback(target, found);
    throw;
  }
  if (ACallback) ACallback(target, found);
}

// Colour text for CSS: the colour's name or #AARRGGBB, with "#FF" shortened to "#".
std::string CssColor(const TKVXPtr<TKVXStyleBook>& AStyle, const char* ABrush) {
  // With no style book, or when the lookup throws EKVXInvalidCast or finds no colour, the result
  // is empty text.
  if (!AStyle) return {};
  std::optional<TAlphaColor> color;
  try {
    color = AStyle->BrushColor(ABrush);
  } catch (const EKVXInvalidCast&) {
  }
  if (!color) return {};
  std::string text = AlphaColorToString(*color);
  // Drops an opaque alpha, for example "#FF123456" becomes "#123456"; named colours such as
  // "White" pass through unchanged.
  for (size_t at; (at = text.find("#FF")) != std::string::npos;) text.erase(at + 1, 2);
  return text;
}

}  // namespace

std::string AlphaColorToString(TAlphaColor AColor) {
  // Built once from Qt's colour names, each with a capital first letter. When two names share one
  // colour, emplace keeps the first.
  static const std::map<TAlphaColor, std::string> names = [] {
    std::map<TAlphaColor, std::string> m;
    for (const QString& name : QColor::colorNames()) {
      std::string text = name.toStdString();
      text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
      m.emplace(TAlphaColor(QColor::fromString(name).rgba()), text);  // the first name stays
    }
    return m;
  }();
  auto it = names.find(AColor);
  if (it != names.end()) return it->second;
  // Room for '#', eight hex digits and the terminator; for example 0x80FF0000 becomes "#80FF0000".
  char buf[10];
  std::snprintf(buf, sizeof buf, "#%08X", unsigned(AColor));
  return buf;
}

QObject* TKVXFMXHelper::GetChild(QObject* AObject, const std::string& AChildname) {
  if (!AObject) return nullptr;
  // The lookup is applied first so that the child resources reflect the current style; a null
  // object gives null.
  if (auto* styled = dynamic_cast<TKVXStyledControl*>(AObject)) styled->ApplyStyleLookup();
  return FindStyleResourceIn(AObject, AChildname);
}

void TKVXFMXHelper::RaiseOnStyleLookup(TKVXStyledControl* AControl) {
  if (!AControl) return;
  // Marks the lookup as needed so that ApplyStyleLookup redoes it rather than skipping.
  AControl->NeedStyleLookup();
  AControl->ApplyStyleLookup();
}

void TKVXFMXHelper::SetFontColor(QObject* AObject, const std::string& AChildname,
                                 const std::string& ABrushStyleLookup,
                                 const TKVXFMXHelperCallback& ACallback) {
  const TKVXPtr<TKVXStyleBook> style = ActiveStyle();
  // The element search runs only when a style book is active; without one the callback gets the
  // target and a null element.
  StyleElementOperation(
      AObject, AChildname, true, bool(style),
      [](QObject* o) { return dynamic_cast<IKVXTextSettingsObject*>(o) != nullptr; },
      [&](QObject* o) {
        // An unknown brush leaves the text element unchanged, although the callback still reports
        // it as found.
        const std::optional<TAlphaColor> color = style->BrushColor(ABrushStyleLookup);
        if (!color) return;
        auto* text = dynamic_cast<IKVXTextSettingsObject*>(o);
        text->TextSettings().FontColor = *color;
        text->TextSettingsChanged();
      },
      ACallback);
}

void TKVXFMXHelper::SetBrushStyleLookup(QObject* AObject, const std::string& AChildname,
                                        const std::string& ABrushStyleLookup,
                                        const TKVXFMXHelperCallback& ACallback) {
  StyleElementOperation(
      AObject, AChildname, true, true,
      [](QObject* o) { return dynamic_cast<TKVXShape*>(o) != nullptr; },
      [&](QObject* o) {
        auto* shape = dynamic_cast<TKVXShape*>(o);
        shape->Fill().StyleLookup = ABrushStyleLookup;
        // The lookup name is set first, then the fill is reloaded from it.
        shape->AssignFillFromLookup();
      },
      ACallback);
}

void TKVXFMXHelper::SetPath(QObject* AObject, const std::string& AChildname,
                            const std::string& APathStyleLookup,
                            const TKVXFMXHelperCallback& ACallback) {
  StyleElementOperation(
      AObject, AChildname, true, true,
      [](QObject* o) { return dynamic_cast<TKVXPath*>(o) != nullptr; },
      [&](QObject* o) { dynamic_cast<TKVXPath*>(o)->SetPathStyleLookup(APathStyleLookup); },
      ACallback);
}

void TKVXFMXHelper::SetVisible(QObject* AObject, const std::string& AChildname, bool AVisible,
                               const TKVXFMXHelperCallback& ACallback) {
  StyleElementOperation(
      AObject, AChildname, false, true, [](QObject* o) { return o->isWidgetType(); },
      [&](QObject* o) { static_cast<QWidget*>(o)->setVisible(AVisible); }, ACallback);
}

void TKVXFMXHelper::SetWidth(QObject* AObject, const std::string& AChildname, float AWidth,
                             const TKVXFMXHelperCallback& ACallback) {
  StyleElementOperation(
      AObject, AChildname, false, true, [](QObject* o) { return o->isWidgetType(); },
      [&](QObject* o) {
        // Kit controls take the float width. Plain widgets are rounded and keep their height, so
        // 99.6 gives 100.
        if (auto* control = dynamic_cast<TKVXControl*>(o))
          control->SetWidth(AWidth);
        else
          static_cast<QWidget*>(o)->resize(int(AWidth + 0.5f), static_cast<QWidget*>(o)->height());
      },
      ACallback);
}

TAlphaColor TKVXFMXHelper::GetBrushColor(const std::string& AStyleLookup) {
  const TKVXPtr<TKVXStyleBook> style = ActiveStyle();
  // Yields 0 when no style book is active or the brush has no colour.
  return style ? style->BrushColor(AStyleLookup).value_or(0) : 0;
}

void TKVXFMXHelper::SetDefaultStyle(TKVXComboBox* ACombobox) {
  if (ACombobox) ACombobox->SetItemHeight(40);
}

void TKVXFMXHelper::SetFocus(QWidget* AControl) {
  if (AControl) AControl->setFocus();
}

void TKVXFMXHelper::SetFocusOnActivate(QWidget* AControl) { SetFocusOnActivate(nullptr, AControl); }

// The scene view is ignored; focus is set at once.
void TKVXFMXHelper::SetFocusOnActivate(const TKVXPtr<IKVXSceneView>&, QWidget* AControl) {
  SetFocus(AControl);
}

void TKVXFMXHelper::SetLinkCSS(TKVXHtLabel* AHtLabel, int AFontSize,
                               const std::string& ACustomCSS) {
  if (!AHtLabel) return;
  const TKVXPtr<TKVXStyleBook> style = ActiveStyle();
  std::string css = "body {";
  // The font family is written only when a QGuiApplication exists.
  if (qGuiApp) css += "font-family: \"" + QGuiApplication::font().family().toStdString() + "\";";
  // Produces, for example, body {font-family: "F";color: C;text-align: center;font-size:
  // 14px;<custom>}a:link {color: L}. A colour that cannot be found leaves "color: ;".
  css += "color: " + CssColor(style, "link_textbrush") + ";" + "text-align: center;" +
         "font-size: " + std::to_string(AFontSize) + "px;" + ACustomCSS + "}" +
         "a:link {color: " + CssColor(style, "link_linkbrush") + "}";
  AHtLabel->AddStyle(css);
}

void TKVXFMXHelper::InitializeOkButton(TKVXButton* AButton, bool AEnabled) {
  if (!AButton) return;
  // Opacity 1 keeps a disabled button fully visible, so its disabled look comes from the style
  // lookup set below.
  AButton->SetDisabledOpacity(1);
  // Tag 1 makes the next OkButtonApplyStyle call skip the animations and reset the tag to 0.
  AButton->Tag = 1;
  AButton->OnApplyStyleLookup = &TKVXFMXHelper::OkButtonApplyStyle;
  SetOkButtonEnabled(AButton, AEnabled);
}

void TKVXFMXHelper::SetOkButtonEnabled(TKVXButton* AButton, bool AValue) {
  // Nothing changes when the button's disabled state already matches, so the style lookup is not
  // reassigned needlessly.
  if (!AButton || AValue == !AButton->testAttribute(Qt::WA_Disabled)) return;
  AButton->setEnabled(AValue);
  AButton->SetStyleLookup(AValue ? "validate_buttonstyle_enabled"
                                 : "validate_buttonstyle_disabled");
}

void TKVXFMXHelper::OkButtonApplyStyle(QObject* ASender) {
  auto* button = dynamic_cast<TKVXButton*>(ASender);
  if (!button) return;
  // A button tagged by InitializeOkButton skips the animations once; every later style application
  // starts them.
  if (button->Tag != 0) {
    button->Tag = 0;
    return;
  }
  // Each of the two colour animations is started only if the button's style contains it.
  for (const char* name : {"AnimateRectangle", "AnimateText"})
    if (auto* animation = dynamic_cast<TKVXColorAnimation*>(button->FindStyleResource(name)))
      animation->Start();
}

float TKVXFMXHelper::GetTextWidth(QObject* AControl) {
  auto* caption = dynamic_cast<IKVXCaption*>(AControl);
  auto* settings = dynamic_cast<IKVXTextSettingsObject*>(AControl);
  // Uses the resulting text font for text-settings objects, and a default QFont otherwise.
  const QFont font = settings ? settings->ResultingTextSettings().Font.ToQFont() : QFont();
  const QFontMetricsF metrics(font);
  double width = 0;
  const QString text = caption ? QString::fromStdString(caption->Text()) : QString();
  // The width is that of the widest line. No caption gives a single empty line and width 0.
  for (const QString& line : text.split('\n'))
    width = std::max(width, metrics.horizontalAdvance(line));
  return float(width);
}

}  // namespace kvx
