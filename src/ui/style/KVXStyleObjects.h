#pragma once
// The objects styles are built of: FMX-like controls (alignment, margins, single events) and the
// style elements (layout, rectangle, text, path, colour animation, glow effect). A style
// element carries its style name as a property of its own; objectName stays the component name.
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QWidget>

#include "foundation/object/KVXEnumFlags.h"
#include "ui/style/KVXStyleFile.h"

class QVariantAnimation;

namespace kvx {

// FMX-style single events: code sets and replaces them. ASender is the object that fired.
using TKVXSenderEvent = std::function<void(QObject* ASender)>;

// Anything that may carry a style name: controls and the non-visual style elements.
class IKVXStyleNamed {
 public:
  virtual ~IKVXStyleNamed() = default;
  virtual const std::string& StyleName() const = 0;
  virtual void SetStyleName(std::string AName) = 0;
};

std::string StyleNameOf(const QObject* AObject);

// The children a style walk sees, in order: widgets and named style elements; a styled
// control's applied style comes first.
std::vector<QObject*> FmxChildren(const QObject* AObject);
// Depth-first search of AObject's children (not AObject itself) for the style name; a styled
// control searches its applied style. nullptr when absent or AName is empty.
QObject* FindStyleResourceIn(const QObject* AObject, std::string_view AName);

// HorzCenter: centred across, full height; VertCenter: centred up and down, full width.
enum class TKVXAlign {
  None,
  Top,
  Bottom,
  Left,
  Right,
  Client,
  Contents,
  Center,
  HorzCenter,
  VertCenter
};
enum class TKVXTextAlign { Leading, Center, Trailing };

struct TKVXBounds {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum class TKVXFontStyle : unsigned { fsNone = 0, fsBold = 1, fsItalic = 2, fsUnderline = 4 };
KVX_ENUM_FLAGS(TKVXFontStyle);
using TKVXFontStyles = TKVXFontStyle;

// Sizes are pixels (fractions round to whole pixels).
struct TKVXFont {
  std::string Family;  // empty: the application's default family
  double Size = 12;
  TKVXFontStyles Style = TKVXFontStyle::fsNone;
  QFont ToQFont() const;
  bool operator==(const TKVXFont&) const = default;
};

struct TKVXTextSettings {
  TKVXFont Font;
  TAlphaColor FontColor = 0xFF000000;
  TKVXTextAlign HorzAlign = TKVXTextAlign::Leading;
  TKVXTextAlign VertAlign = TKVXTextAlign::Center;
  bool WordWrap = false;
  bool operator==(const TKVXTextSettings&) const = default;
};

// An object with text settings (the kind SetFontColor looks for).
class IKVXTextSettingsObject {
 public:
  virtual ~IKVXTextSettingsObject() = default;
  virtual TKVXTextSettings& TextSettings() = 0;
  // What is drawn: for a styled text control, its own settings merged with its style's.
  virtual TKVXTextSettings ResultingTextSettings() const = 0;
  // Call after changing TextSettings().
  virtual void TextSettingsChanged() = 0;
};

// An object with a caption.
class IKVXCaption {
 public:
  virtual ~IKVXCaption() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& AText) = 0;
};

// A control: aligned in its parent, clickable, with single events.
class TKVXControl : public QWidget, public IKVXStyleNamed {
 public:
  explicit TKVXControl(QWidget* AParent = nullptr);

  const std::string& StyleName() const override { return FStyleName; }
  void SetStyleName(std::string AName) override { FStyleName = std::move(AName); }
  TKVXAlign Align() const { return FAlign; }
  void SetAlign(TKVXAlign AAlign);
  TKVXBounds Margins() const { return FMargins; }
  void SetMargins(const TKVXBounds& AMargins);
  TKVXBounds Padding() const { return FPadding; }
  void SetPadding(const TKVXBounds& APadding);
  void SetWidth(double AWidth);
  void SetHeight(double AHeight);
  void SetPosition(double AX, double AY);
  // A control without hit test lets the mouse through to its parent.
  bool HitTest() const { return FHitTest; }
  void SetHitTest(bool AHitTest);
  int Tag = 0;
  double Opacity() const { return FOpacity; }
  void SetOpacity(double AOpacity);

  TKVXSenderEvent OnClick, OnMouseEnter, OnMouseLeave;

  // Places the aligned children (docks in order, then Client, Contents and the centred ones) and
  // theirs.
  void Realign();
  // Applies a style property; false for a property this kind does not know.
  virtual bool SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue);

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  virtual void DoClick();
  void RealignParent();
  void ApplyOpacity(double AOpacity);

 private:
  std::string FStyleName;
  TKVXAlign FAlign = TKVXAlign::None;
  TKVXBounds FMargins, FPadding;
  bool FHitTest = true;
  bool FPressed = false;
  double FOpacity = 1;
};

class TKVXLayout : public TKVXControl {
 public:
  using TKVXControl::TKVXControl;
};

struct TKVXBrush {
  enum class TKind { None, Solid };
  TKind Kind = TKind::Solid;
  TAlphaColor Color = 0xFFFFFFFF;
  std::string StyleLookup;  // the brush-resource link, resolved against the active style
};

struct TKVXStroke {
  TKVXBrush::TKind Kind = TKVXBrush::TKind::None;
  TAlphaColor Color = 0xFF000000;
  double Thickness = 1;
};

// A shape: a fill and a stroke.
class TKVXShape : public TKVXControl {
 public:
  explicit TKVXShape(QWidget* AParent = nullptr);
  TKVXBrush& Fill() { return FFill; }
  TKVXStroke& Stroke() { return FStroke; }
  // Resolves the fill's brush-resource link in the active style; raises EKVXException when no
  // brush of that name is loaded.
  void AssignFillFromLookup();
  bool SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue) override;

 protected:
  TKVXBrush FFill;
  TKVXStroke FStroke;
};

class TKVXRectangle : public TKVXShape {
 public:
  using TKVXShape::TKVXShape;
  double XRadius = 0, YRadius = 0;
  bool SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue) override;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
};

// A shape drawn from SVG path data, fitted into its bounds keeping its aspect.
class TKVXPath : public TKVXShape {
 public:
  using TKVXShape::TKVXShape;
  const std::string& Data() const { return FData; }
  void SetData(std::string AData);
  // The path data comes from the active style's path resource of this name.
  const std::string& PathStyleLookup() const { return FPathStyleLookup; }
  void SetPathStyleLookup(std::string AName);
  bool SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue) override;
  // The SVG document drawn (also the test's view of the geometry).
  std::string SvgDocument() const;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;

 private:
  std::string FData, FPathStyleLookup;
};

class TKVXText : public TKVXControl, public IKVXTextSettingsObject, public IKVXCaption {
 public:
  explicit TKVXText(QWidget* AParent = nullptr);
  TKVXTextSettings& TextSettings() override { return FTextSettings; }
  TKVXTextSettings ResultingTextSettings() const override { return FTextSettings; }
  void TextSettingsChanged() override { update(); }
  std::string Text() const override { return FText; }
  void SetText(const std::string& AText) override;
  bool SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue) override;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;

 private:
  TKVXTextSettings FTextSettings;
  std::string FText;
};

// Non-visual style elements hang below a control as plain objects.
class TKVXStyleElement : public QObject, public IKVXStyleNamed {
 public:
  explicit TKVXStyleElement(QObject* AParent) : QObject(AParent) {}
  const std::string& StyleName() const override { return FStyleName; }
  void SetStyleName(std::string AName) override { FStyleName = std::move(AName); }
  virtual bool SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue);

 private:
  std::string FStyleName;
};

// Animates its parent's colour property ("Fill.Color" of a shape, "TextSettings.FontColor" of a
// text) from StartValue to StopValue.
class TKVXColorAnimation : public TKVXStyleElement {
 public:
  explicit TKVXColorAnimation(QObject* AParent);
  std::string PropertyName = "Fill.Color";
  TAlphaColor StartValue = 0, StopValue = 0;
  double Duration = 0.2;  // seconds
  void Start();
  void Stop();
  bool Running() const;
  int StartCount() const { return FStartCount; }
  bool SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue) override;

 private:
  void SetTargetColor(TAlphaColor AColor);
  QVariantAnimation* FAnimation;
  int FStartCount = 0;
};

// A soft glow around its parent control.
class TKVXGlowEffect : public TKVXStyleElement {
 public:
  explicit TKVXGlowEffect(QObject* AParent);
  TAlphaColor GlowColor = 0xFFFFD700;
  double Softness = 0.4;
  double EffectOpacity = 0.9;
  bool Enabled = true;
  void Attach();  // (re)installs the effect on the parent widget
  bool SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue) override;
};

// Helpers for values read from a style.
bool StyleColor(const TKVXStyleValue& AValue, TAlphaColor& AColor);
bool StyleNumber(const TKVXStyleValue& AValue, double& ANumber);
bool StyleBool(const TKVXStyleValue& AValue, bool& ABool);
bool StyleText(const TKVXStyleValue& AValue, std::string& AText);
TKVXTextAlign StyleTextAlign(const TKVXStyleValue& AValue);
// Reads TextSettings.* properties; false for other names.
bool SetTextSettingsProperty(TKVXTextSettings& ASettings, const std::string& AName,
                             const TKVXStyleValue& AValue);

QColor ToQColor(TAlphaColor AColor);

}  // namespace kvx
