/*
 * Implements the widget tree a style builds: a control base that docks children by Align, margins
 * and padding, painters for shapes, text and path data, and non-visual children for colour
 * animation and glow, plus the conversions from parsed values. Each class's SetStyleProperty
 * handles the names it knows and passes the rest to its base. It returns false when the name or
 * the value's kind does not fit, so a parsed object's properties can be fed in file order. Setters
 * and resizeEvent lead into the parent's Realign, which recurses into children. Lookups into the
 * active style are resolved at the moment a property is set.
 */
#include "ui/style/KVXStyleObjects.h"

#include <cmath>

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include "foundation/text/KVXStrUtils.h"
#include "ui/style/KVXStyleManager.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx {
namespace {

// True only for a widget hidden by an explicit hide or setVisible(false), not for one that simply
// has not been shown yet.
bool ExplicitlyHidden(const QWidget* w) {
  return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
}

bool IsStyleChild(const QObject* o) {
  // Widgets count unless they are top-level windows. Other objects count only if they carry a
  // style name.
  if (auto* w = qobject_cast<const QWidget*>(o)) return !w->isWindow();
  return dynamic_cast<const IKVXStyleNamed*>(o) != nullptr;
}

// Rounds the edges rather than the size, so neighbours share pixel edges. For example, x=0.4 and
// w=1.2 give left 0 and right lround(1.6)=2, so the width is 2. A negative size becomes 0.
QRect Rounded(double x, double y, double w, double h) {
  const int l = int(std::lround(x)), t = int(std::lround(y));
  return QRect(l, t, std::max(0, int(std::lround(x + w)) - l),
               std::max(0, int(std::lround(y + h)) - t));
}

// Path data is drawn through an SVG document: only the characters of the path grammar pass.
bool IsPathDataText(const std::string& s) {
  // Quotes, angle brackets and ampersands are rejected, so FData can go into the SVG attribute
  // unescaped.
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == ' ' || c == ',' || c == '.' || c == '-' || c == '+' || c == '\t'))
      return false;
  return true;
}

Qt::Alignment ToQtAlign(TKVXTextAlign AHorz, TKVXTextAlign AVert) {
  Qt::Alignment a;
  // Trailing, or any value other than Leading and Center, maps to right or bottom.
  a |= AHorz == TKVXTextAlign::Leading  ? Qt::AlignLeft
       : AHorz == TKVXTextAlign::Center ? Qt::AlignHCenter
                                        : Qt::AlignRight;
  a |= AVert == TKVXTextAlign::Leading  ? Qt::AlignTop
       : AVert == TKVXTextAlign::Center ? Qt::AlignVCenter
                                        : Qt::AlignBottom;
  return a;
}

}  // namespace

// The same channel split as the style-sheet form: alpha comes from the top byte.
QColor ToQColor(TAlphaColor c) {
  return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), int(c >> 24));
}

std::string StyleNameOf(const QObject* AObject) {
  auto* named = dynamic_cast<const IKVXStyleNamed*>(AObject);
  return named ? named->StyleName() : std::string();
}

// The style root comes first. The loop skips it so it is not listed twice.
std::vector<QObject*> FmxChildren(const QObject* AObject) {
  std::vector<QObject*> out;
  if (!AObject) return out;
  QObject* root = nullptr;
  if (auto* styled = dynamic_cast<const TKVXStyledControl*>(AObject)) {
    root = styled->StyleRoot();
    if (root) out.push_back(root);
  }
  for (QObject* o : AObject->children())
    if (o != root && IsStyleChild(o)) out.push_back(o);
  return out;
}

// Depth-first and pre-order: a child and its whole subtree are searched before the next sibling,
// and the first match wins.
static QObject* FindBelow(const QObject* AObject, std::string_view AName) {
  for (QObject* o : FmxChildren(AObject)) {
    if (StyleNameOf(o) == AName) return o;
    if (QObject* found = FindBelow(o, AName)) return found;
  }
  return nullptr;
}

QObject* FindStyleResourceIn(const QObject* AObject, std::string_view AName) {
  if (!AObject || AName.empty()) return nullptr;
  // For a styled control only the subtree below its style root is searched, and the root's own
  // name is not compared.
  if (auto* styled = dynamic_cast<const TKVXStyledControl*>(AObject))
    return styled->StyleRoot() ? FindBelow(styled->StyleRoot(), AName) : nullptr;
  return FindBelow(AObject, AName);
}

QFont TKVXFont::ToQFont() const {
  QFont f = Family.empty() ? QGuiApplication::font() : QFont(QString::fromStdString(Family));
  // Size is rounded to whole pixels with a minimum of 1, so a Size of 0 or 0.4 still gives 1.
  f.setPixelSize(std::max(1, int(std::lround(Size))));
  f.setBold(HasFlag(Style, TKVXFontStyle::fsBold));
  f.setItalic(HasFlag(Style, TKVXFontStyle::fsItalic));
  f.setUnderline(HasFlag(Style, TKVXFontStyle::fsUnderline));
  return f;
}

// Each StyleX converter writes its output only on a kind match. On a mismatch the target field
// keeps its previous value and the caller sees false.
bool StyleColor(const TKVXStyleValue& v, TAlphaColor& c) {
  if (v.Kind != TKVXStyleValue::TKind::Color) return false;
  c = v.Color;
  return true;
}
bool StyleNumber(const TKVXStyleValue& v, double& n) {
  if (v.Kind != TKVXStyleValue::TKind::Number) return false;
  n = v.Number;
  return true;
}
bool StyleBool(const TKVXStyleValue& v, bool& b) {
  // Only the identifiers True and False are accepted, compared case-insensitively.
  if (v.Kind != TKVXStyleValue::TKind::Ident) return false;
  if (SameTextAscii(v.Text, "True"))
    b = true;
  else if (SameTextAscii(v.Text, "False"))
    b = false;
  else
    return false;
  return true;
}
bool StyleText(const TKVXStyleValue& v, std::string& t) {
  if (v.Kind != TKVXStyleValue::TKind::Text) return false;
  t = v.Text;
  return true;
}
// The value's kind is not checked: any text other than Center or Trailing gives Leading.
TKVXTextAlign StyleTextAlign(const TKVXStyleValue& v) {
  if (SameTextAscii(v.Text, "Center")) return TKVXTextAlign::Center;
  if (SameTextAscii(v.Text, "Trailing")) return TKVXTextAlign::Trailing;
  return TKVXTextAlign::Leading;
}

// An unknown name gives None, which Realign leaves where it is.
static TKVXAlign StyleAlign(const TKVXStyleValue& v) {
  static const std::pair<const char*, TKVXAlign> names[] = {{"Top", TKVXAlign::Top},
                                                            {"Bottom", TKVXAlign::Bottom},
                                                            {"Left", TKVXAlign::Left},
                                                            {"Right", TKVXAlign::Right},
                                                            {"Client", TKVXAlign::Client},
                                                            {"Contents", TKVXAlign::Contents},
                                                            {"Center", TKVXAlign::Center},
                                                            {"HorzCenter", TKVXAlign::HorzCenter},
                                                            {"VertCenter", TKVXAlign::VertCenter}};
  for (const auto& [name, align] : names)
    if (SameTextAscii(v.Text, name)) return align;
  return TKVXAlign::None;
}

bool SetTextSettingsProperty(TKVXTextSettings& s, const std::string& name,
                             const TKVXStyleValue& v) {
  if (name == "TextSettings.FontColor") return StyleColor(v, s.FontColor);
  if (name == "TextSettings.Font.Size") return StyleNumber(v, s.Font.Size);
  if (name == "TextSettings.Font.Family") return StyleText(v, s.Font.Family);
  // An unknown style text resets to fsNone and still counts as handled.
  if (name == "TextSettings.Font.Style") {
    s.Font.Style = SameTextAscii(v.Text, "Bold")     ? TKVXFontStyle::fsBold
                   : SameTextAscii(v.Text, "Italic") ? TKVXFontStyle::fsItalic
                   : SameTextAscii(v.Text, "BoldItalic")
                       ? (TKVXFontStyle::fsBold | TKVXFontStyle::fsItalic)
                       : TKVXFontStyle::fsNone;
    return true;
  }
  if (name == "TextSettings.HorzAlign") return s.HorzAlign = StyleTextAlign(v), true;
  if (name == "TextSettings.VertAlign") return s.VertAlign = StyleTextAlign(v), true;
  if (name == "TextSettings.WordWrap") return StyleBool(v, s.WordWrap);
  return false;
}

// --- TKVXControl

TKVXControl::TKVXControl(QWidget* AParent) : QWidget(AParent) {}

// Align and margins change where the parent places this control, so the parent realigns. Padding
// only affects this control's own children.
void TKVXControl::SetAlign(TKVXAlign AAlign) {
  FAlign = AAlign;
  RealignParent();
}
void TKVXControl::SetMargins(const TKVXBounds& AMargins) {
  FMargins = AMargins;
  RealignParent();
}
void TKVXControl::SetPadding(const TKVXBounds& APadding) {
  FPadding = APadding;
  Realign();
}
void TKVXControl::SetWidth(double AWidth) {
  resize(std::max(0, int(std::lround(AWidth))), height());
  RealignParent();
}
void TKVXControl::SetHeight(double AHeight) {
  resize(width(), std::max(0, int(std::lround(AHeight))));
  RealignParent();
}
// Moving does not realign anything. A docked or filling control is moved back by the parent's next
// Realign.
void TKVXControl::SetPosition(double AX, double AY) {
  move(int(std::lround(AX)), int(std::lround(AY)));
}
void TKVXControl::SetHitTest(bool AHitTest) {
  FHitTest = AHitTest;
  setAttribute(Qt::WA_TransparentForMouseEvents, !AHitTest);
}
void TKVXControl::SetOpacity(double AOpacity) {
  // A widget holds one graphics effect. An opacity below 1 therefore replaces a glow effect, and
  // an opacity of 1 removes only an opacity effect.
  FOpacity = std::clamp(AOpacity, 0.0, 1.0);
  ApplyOpacity(FOpacity);
}

void TKVXControl::ApplyOpacity(double AOpacity) {
  if (AOpacity >= 1) {
    if (qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
  }
  effect->setOpacity(AOpacity);
}

void TKVXControl::RealignParent() {
  if (auto* parent = dynamic_cast<TKVXControl*>(parentWidget())) parent->Realign();
}

// Docked children consume the free rectangle in child order. Filling children are placed
// afterwards in whatever is left. Example: in a 100x50 parent with no padding, a Top child of
// height 10 gets (0,0,100,10) and t becomes 10, so a Client child gets (0,10,100,40).
void TKVXControl::Realign() {
  double l = FPadding.Left, t = FPadding.Top, r = width() - FPadding.Right,
         b = height() - FPadding.Bottom;
  std::vector<TKVXControl*> rest;
  for (QObject* o : children()) {
    auto* c = dynamic_cast<TKVXControl*>(o);
    if (!c || c->isWindow()) continue;
    // A hidden docked control takes no room; the filling ones are placed all the same, so they
    // are ready when shown.
    const bool docked = c->FAlign == TKVXAlign::Top || c->FAlign == TKVXAlign::Bottom ||
                        c->FAlign == TKVXAlign::Left || c->FAlign == TKVXAlign::Right;
    if (docked && ExplicitlyHidden(c)) continue;
    const TKVXBounds m = c->FMargins;
    switch (c->FAlign) {
      case TKVXAlign::Top:
        c->setGeometry(Rounded(l + m.Left, t + m.Top, r - l - m.Left - m.Right, c->height()));
        t += m.Top + c->height() + m.Bottom;
        break;
      case TKVXAlign::Bottom:
        c->setGeometry(
            Rounded(l + m.Left, b - m.Bottom - c->height(), r - l - m.Left - m.Right, c->height()));
        // Both margins count against the free band, as with Top.
        b -= m.Top + c->height() + m.Bottom;
        break;
      case TKVXAlign::Left:
        c->setGeometry(Rounded(l + m.Left, t + m.Top, c->width(), b - t - m.Top - m.Bottom));
        l += m.Left + c->width() + m.Right;
        break;
      case TKVXAlign::Right:
        c->setGeometry(
            Rounded(r - m.Right - c->width(), t + m.Top, c->width(), b - t - m.Top - m.Bottom));
        r -= m.Left + c->width() + m.Right;
        break;
      case TKVXAlign::None:
        break;
      default:
        rest.push_back(c);
    }
  }
  // Contents ignores padding and docked space and uses the whole widget less its own margins.
  // HorzCenter, VertCenter and the Center fallback centre within the free rectangle and ignore the
  // margins on the centred axis.
  for (TKVXControl* c : rest) {
    const TKVXBounds m = c->FMargins;
    if (c->FAlign == TKVXAlign::Client)
      c->setGeometry(
          Rounded(l + m.Left, t + m.Top, r - l - m.Left - m.Right, b - t - m.Top - m.Bottom));
    else if (c->FAlign == TKVXAlign::Contents)
      c->setGeometry(
          Rounded(m.Left, m.Top, width() - m.Left - m.Right, height() - m.Top - m.Bottom));
    else if (c->FAlign == TKVXAlign::HorzCenter)
      c->setGeometry(
          Rounded((l + r - c->width()) / 2, t + m.Top, c->width(), b - t - m.Top - m.Bottom));
    else if (c->FAlign == TKVXAlign::VertCenter)
      c->setGeometry(
          Rounded(l + m.Left, (t + b - c->height()) / 2, r - l - m.Left - m.Right, c->height()));
    else
      c->setGeometry(
          Rounded((l + r - c->width()) / 2, (t + b - c->height()) / 2, c->width(), c->height()));
  }
  // Hidden widgets get their resize events only when shown: lay the children out now.
  for (QObject* o : children())
    if (auto* c = dynamic_cast<TKVXControl*>(o); c && !c->isWindow()) c->Realign();
}

// Align accepts a value of any kind. Other properties need the matching kind, or they report
// false. Name sets the Qt object name, which is separate from FStyleName.
bool TKVXControl::SetStyleProperty(const std::string& name, const TKVXStyleValue& v) {
  double n = 0;
  bool flag = false;
  if (name == "StyleName") return StyleText(v, FStyleName);
  if (name == "Name") {  // the component name
    std::string text;
    if (!StyleText(v, text)) return false;
    setObjectName(QString::fromStdString(text));
    return true;
  }
  if (name == "Align") return SetAlign(StyleAlign(v)), true;
  if (name == "Width" && StyleNumber(v, n)) return SetWidth(n), true;
  if (name == "Height" && StyleNumber(v, n)) return SetHeight(n), true;
  if (name == "Position.X" && StyleNumber(v, n)) return SetPosition(n, y()), true;
  if (name == "Position.Y" && StyleNumber(v, n)) return SetPosition(x(), n), true;
  if (name == "Visible" && StyleBool(v, flag)) return setVisible(flag), true;
  if (name == "HitTest" && StyleBool(v, flag)) return SetHitTest(flag), true;
  if (name == "Opacity" && StyleNumber(v, n)) return SetOpacity(n), true;
  // Builds the names "Margins.Left", "Padding.Top" and so on, each changing one side and keeping
  // the other three.
  static const std::pair<const char*, double TKVXBounds::*> sides[] = {
      {"Left", &TKVXBounds::Left},
      {"Top", &TKVXBounds::Top},
      {"Right", &TKVXBounds::Right},
      {"Bottom", &TKVXBounds::Bottom}};
  for (const auto& [side, member] : sides) {
    if (name == std::string("Margins.") + side && StyleNumber(v, n)) {
      TKVXBounds m = FMargins;
      m.*member = n;
      return SetMargins(m), true;
    }
    if (name == std::string("Padding.") + side && StyleNumber(v, n)) {
      TKVXBounds p = FPadding;
      p.*member = n;
      return SetPadding(p), true;
    }
  }
  return false;
}

void TKVXControl::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  Realign();
}

void TKVXControl::mousePressEvent(QMouseEvent* AEvent) {
  // A left press only marks the control pressed; the click is decided on release.
  if (AEvent->button() == Qt::LeftButton) {
    FPressed = true;
    AEvent->accept();
    return;
  }
  QWidget::mousePressEvent(AEvent);
}

void TKVXControl::mouseReleaseEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(AEvent);
  // A click needs both a press on this control and a release inside its rectangle; dragging out
  // and releasing cancels it.
  const bool click = FPressed && rect().contains(AEvent->position().toPoint());
  FPressed = false;
  AEvent->accept();
  if (click) DoClick();
}

void TKVXControl::DoClick() {
  if (OnClick) OnClick(this);
}

void TKVXControl::enterEvent(QEnterEvent* AEvent) {
  QWidget::enterEvent(AEvent);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TKVXControl::leaveEvent(QEvent* AEvent) {
  QWidget::leaveEvent(AEvent);
  if (OnMouseLeave) OnMouseLeave(this);
}

// --- shapes

TKVXShape::TKVXShape(QWidget* AParent) : TKVXControl(AParent) {}

// A missing, colourless or non-brush resource throws and leaves the fill unchanged. A found colour
// always makes the fill Solid.
void TKVXShape::AssignFillFromLookup() {
  TKVXPtr<TKVXStyleBook> style = ActiveStyle();
  std::optional<TAlphaColor> color;
  try {
    if (style) color = style->BrushColor(FFill.StyleLookup);
  } catch (const EKVXInvalidCast&) {
  }
  if (!color)
    throw EKVXException::CreateFmt("Cannot assign a nil brush to a brush (%s)", FFill.StyleLookup);
  FFill.Kind = TKVXBrush::TKind::Solid;
  FFill.Color = *color;
  update();
}

static TKVXBrush::TKind StyleBrushKind(const TKVXStyleValue& v) {
  return SameTextAscii(v.Text, "None") ? TKVXBrush::TKind::None : TKVXBrush::TKind::Solid;
}

bool TKVXShape::SetStyleProperty(const std::string& name, const TKVXStyleValue& v) {
  double n = 0;
  if (name == "Fill.Color") return StyleColor(v, FFill.Color);
  if (name == "Fill.Kind") return FFill.Kind = StyleBrushKind(v), true;
  if (name == "Fill.StyleLookup") {
    // A failed lookup is swallowed: the name is kept and the property still counts as handled.
    if (!StyleText(v, FFill.StyleLookup)) return false;
    try {
      AssignFillFromLookup();
    } catch (const EKVXException&) {
    }
    return true;
  }
  if (name == "Stroke.Color") {
    // Giving a colour switches a None stroke on. So Stroke.Color followed by Stroke.Kind = None
    // leaves the stroke off, while the reverse order turns it on.
    if (FStroke.Kind == TKVXBrush::TKind::None) FStroke.Kind = TKVXBrush::TKind::Solid;
    return StyleColor(v, FStroke.Color);
  }
  if (name == "Stroke.Kind") return FStroke.Kind = StyleBrushKind(v), true;
  if (name == "Stroke.Thickness" && StyleNumber(v, n)) return FStroke.Thickness = n, true;
  return TKVXControl::SetStyleProperty(name, v);
}

bool TKVXRectangle::SetStyleProperty(const std::string& name, const TKVXStyleValue& v) {
  if (name == "XRadius") return StyleNumber(v, XRadius);
  if (name == "YRadius") return StyleNumber(v, YRadius);
  return TKVXShape::SetStyleProperty(name, v);
}

void TKVXRectangle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The rectangle is inset by half the pen width so the stroke stays inside the widget. For
  // example, 20x10 with thickness 2 draws at (1,1,18,8).
  const bool stroke = FStroke.Kind == TKVXBrush::TKind::Solid && FStroke.Thickness > 0;
  const double half = stroke ? FStroke.Thickness / 2 : 0;
  const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
  p.setPen(stroke ? QPen(ToQColor(FStroke.Color), FStroke.Thickness) : QPen(Qt::NoPen));
  p.setBrush(FFill.Kind == TKVXBrush::TKind::Solid ? QBrush(ToQColor(FFill.Color))
                                                   : QBrush(Qt::NoBrush));
  p.drawRoundedRect(r, XRadius, YRadius);
}

void TKVXPath::SetData(std::string AData) {
  FData = std::move(AData);
  update();
}

// The name is kept even when the active style has no such path; the data then becomes empty and
// nothing is drawn.
void TKVXPath::SetPathStyleLookup(std::string AName) {
  FPathStyleLookup = std::move(AName);
  TKVXPtr<TKVXStyleBook> style = ActiveStyle();
  std::optional<std::string> data = style ? style->PathData(FPathStyleLookup) : std::nullopt;
  SetData(data.value_or(std::string()));
}

bool TKVXPath::SetStyleProperty(const std::string& name, const TKVXStyleValue& v) {
  std::string text;
  if (name == "Data.Data" && StyleText(v, text)) return SetData(text), true;
  if (name == "Data.StyleLookup" && StyleText(v, text)) return SetPathStyleLookup(text), true;
  return TKVXShape::SetStyleProperty(name, v);
}

// Style path data is drawn with the even-odd rule: a shape inside another one is a hole, whichever
// way either is drawn (the glyphs of the built-in icons are cut out of their discs so).
std::string TKVXPath::SvgDocument() const {
  // Empty or rejected data yields no document. The colour goes in as #RRGGBB and its alpha as
  // fill-opacity.
  if (FData.empty() || !IsPathDataText(FData)) return {};
  const QColor c = ToQColor(FFill.Color);
  const bool fill = FFill.Kind == TKVXBrush::TKind::Solid;
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"><path id=\"p\" d=\"" + FData + "\" fill=\"" +
         (fill ? c.name(QColor::HexRgb).toStdString() : std::string("none")) +
         "\" fill-opacity=\"" + std::to_string(c.alphaF()) + "\" fill-rule=\"evenodd\"/></svg>";
}

void TKVXPath::paintEvent(QPaintEvent*) {
  const std::string doc = SvgDocument();
  if (doc.empty()) return;
  QSvgRenderer renderer(QByteArray::fromStdString(doc));
  const QRectF bounds = renderer.boundsOnElement("p");
  if (!renderer.isValid() || bounds.isEmpty()) return;
  // The view box is fitted to the path's own bounds, then scaled uniformly and centred. For
  // example, 8x8 bounds in a 24x16 widget give scale 2, a 16x16 image placed at (4,0).
  renderer.setViewBox(bounds);
  const double scale = std::min(width() / bounds.width(), height() / bounds.height());
  const QSizeF size(bounds.width() * scale, bounds.height() * scale);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(
      &p, QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

// --- text

TKVXText::TKVXText(QWidget* AParent) : TKVXControl(AParent) {}

void TKVXText::SetText(const std::string& AText) {
  FText = AText;
  update();
}

bool TKVXText::SetStyleProperty(const std::string& name, const TKVXStyleValue& v) {
  if (name == "Text") return StyleText(v, FText);
  if (SetTextSettingsProperty(FTextSettings, name, v)) return true;
  return TKVXControl::SetStyleProperty(name, v);
}

void TKVXText::paintEvent(QPaintEvent*) {
  const TKVXTextSettings s = ResultingTextSettings();
  QPainter p(this);
  p.setFont(s.Font.ToQFont());
  p.setPen(ToQColor(s.FontColor));
  int flags = int(ToQtAlign(s.HorzAlign, s.VertAlign));
  if (s.WordWrap) flags |= Qt::TextWordWrap;
  p.drawText(rect(), flags, QString::fromStdString(FText));
}

// --- non-visual elements

bool TKVXStyleElement::SetStyleProperty(const std::string& name, const TKVXStyleValue& v) {
  // StyleName is the only property a non-visual element handles here.
  if (name == "StyleName") {
    std::string text;
    if (!StyleText(v, text)) return false;
    SetStyleName(std::move(text));
    return true;
  }
  return false;
}

TKVXColorAnimation::TKVXColorAnimation(QObject* AParent)
    : TKVXStyleElement(AParent), FAnimation(new QVariantAnimation(this)) {
  // Each interpolated colour is written straight into the parent's property.
  QObject::connect(FAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const QColor c = v.value<QColor>();
    SetTargetColor(TAlphaColor(c.rgba()));
  });
}

void TKVXColorAnimation::Start() {
  // Each start restarts from StartValue. Duration is in seconds and becomes at least 1
  // millisecond, e.g. 0.2 gives 200.
  ++FStartCount;
  FAnimation->stop();
  FAnimation->setStartValue(ToQColor(StartValue));
  FAnimation->setEndValue(ToQColor(StopValue));
  FAnimation->setDuration(std::max(1, int(std::lround(Duration * 1000))));
  FAnimation->start();
}

void TKVXColorAnimation::Stop() { FAnimation->stop(); }

bool TKVXColorAnimation::Running() const {
  return FAnimation->state() == QAbstractAnimation::Running;
}

void TKVXColorAnimation::SetTargetColor(TAlphaColor AColor) {
  // Only Fill.Color and Stroke.Color on a shape, and TextSettings.FontColor on text, are written.
  // The parent is repainted whatever the name.
  if (auto* shape = dynamic_cast<TKVXShape*>(parent())) {
    if (PropertyName == "Fill.Color")
      shape->Fill().Color = AColor;
    else if (PropertyName == "Stroke.Color")
      shape->Stroke().Color = AColor;
    shape->update();
  } else if (auto* text = dynamic_cast<TKVXText*>(parent())) {
    if (PropertyName == "TextSettings.FontColor") text->TextSettings().FontColor = AColor;
    text->update();
  }
}

bool TKVXColorAnimation::SetStyleProperty(const std::string& name, const TKVXStyleValue& v) {
  if (name == "PropertyName") return StyleText(v, PropertyName);
  if (name == "StartValue") return StyleColor(v, StartValue);
  if (name == "StopValue") return StyleColor(v, StopValue);
  if (name == "Duration") return StyleNumber(v, Duration);
  return TKVXStyleElement::SetStyleProperty(name, v);
}

TKVXGlowEffect::TKVXGlowEffect(QObject* AParent) : TKVXStyleElement(AParent) {}

// Does nothing when the parent is not a widget. When disabled, it removes only a drop-shadow
// effect. Otherwise each call installs a fresh effect, replacing whatever effect the widget held.
void TKVXGlowEffect::Attach() {
  auto* target = qobject_cast<QWidget*>(parent());
  if (!target) return;
  if (!Enabled) {
    if (qobject_cast<QGraphicsDropShadowEffect*>(target->graphicsEffect()))
      target->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = new QGraphicsDropShadowEffect(target);
  effect->setOffset(0, 0);
  // For example, a Softness of 0.4 gives a blur radius of 4, and an Opacity of 0.5 halves the
  // colour's own alpha.
  effect->setBlurRadius(std::max(0.0, Softness) * 10);
  QColor c = ToQColor(GlowColor);
  c.setAlphaF(c.alphaF() * std::clamp(EffectOpacity, 0.0, 1.0));
  effect->setColor(c);
  target->setGraphicsEffect(effect);
}

bool TKVXGlowEffect::SetStyleProperty(const std::string& name, const TKVXStyleValue& v) {
  if (name == "GlowColor") return StyleColor(v, GlowColor);
  if (name == "Softness") return StyleNumber(v, Softness);
  if (name == "Opacity") return StyleNumber(v, EffectOpacity);
  if (name == "Enabled") return StyleBool(v, Enabled);
  return TKVXStyleElement::SetStyleProperty(name, v);
}

}  // namespace kvx
