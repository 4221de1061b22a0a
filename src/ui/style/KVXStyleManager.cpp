/*
 * Keeps the process-wide style state and answers lookups into one parsed style. Every lookup goes
 * through FindResource, which scans the top-level objects from the end. BrushColor, Template,
 * PathData and NativeStyleSheet then filter the found object by kind. SetActiveStyle swaps the
 * active book, copies its base brushes into the application palette, re-runs the lookup of each
 * registered styled control and rewrites the sheet of each tracked native editor.
 * LoadStyleFromFile reads a whole file and replaces the active style only once parsing has
 * succeeded.
 */
#include "ui/style/KVXStyleManager.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/style/KVXStyleObjects.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx {
namespace {

// Styled controls are raw pointers that leave only through UnregisterStyledControl. Native editors
// are held through QPointer, so a destroyed editor reads as null and is pruned rather than
// dereferenced.
struct TStyleState {
  TKVXPtr<TKVXStyleBook> Active;
  std::vector<TKVXStyledControl*> Styled;
  std::vector<std::pair<QPointer<QWidget>, std::string>> Native;
};

// A function-local static, built on first use.
TStyleState& State() {
  static TStyleState s;
  return s;
}

bool IsResourceKind(const std::string& AKind) {
  return AKind == KStyleKindBrush || AKind == KStyleKindPathData || AKind == KStyleKindNative;
}

// Splits AARRGGBB into a Qt style-sheet rgba() with alpha as an integer from 0 to 255, e.g.
// xFF2F374B gives "rgba(47,55,75,255)".
std::string Rgba(TAlphaColor c) {
  return "rgba(" + std::to_string((c >> 16) & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
         std::to_string(c & 0xFF) + "," + std::to_string(c >> 24) + ")";
}

// Works on a copy of the current palette. A brush that is missing, is not a brush, or has
// Brush.Kind None leaves its roles untouched. The palette is set only if at least one brush
// applied.
void ApplyPalette(const TKVXStyleBook& AStyle) {
  if (!qGuiApp) return;
  QPalette pal = QGuiApplication::palette();
  bool any = false;
  auto set = [&](const char* ABrush, std::initializer_list<QPalette::ColorRole> ARoles) {
    std::optional<TAlphaColor> c;
    try {
      // A resource of that name that is not a brush raises EKVXInvalidCast; here it is treated
      // like a missing brush.
      c = AStyle.BrushColor(ABrush);
    } catch (const EKVXInvalidCast&) {
    }
    if (!c) return;
    for (QPalette::ColorRole role : ARoles) pal.setColor(role, ToQColor(*c));
    any = true;
  };
  set(KPaletteWindowBrush, {QPalette::Window});
  set(KPaletteTextBrush, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
  set(KPaletteBaseBrush, {QPalette::Base, QPalette::AlternateBase});
  set(KPaletteButtonBrush, {QPalette::Button});
  set(KPaletteHighlightBrush, {QPalette::Highlight});
  if (any) QGuiApplication::setPalette(pal);
}

}  // namespace

TKVXStyleBook::TKVXStyleBook(TKVXStyleDocument ADocument, std::string ASource)
    : FDocument(std::move(ADocument)), FSource(std::move(ASource)) {}

TKVXPtr<TKVXStyleBook> TKVXStyleBook::FromText(std::string_view AText, std::string ASource) {
  return MakeKVX<TKVXStyleBook>(ParseStyleText(AText), std::move(ASource));
}

const TKVXStyleObjectDef* TKVXStyleBook::FindResource(std::string_view AName) const {
  // Without this guard an empty name would match the last object that has no StyleName, because
  // StyleName() yields "" for it.
  if (AName.empty()) return nullptr;
  for (auto it = FDocument.Objects.rbegin(); it != FDocument.Objects.rend(); ++it)
    if (it->StyleName() == AName) return &*it;
  return nullptr;
}

std::optional<TAlphaColor> TKVXStyleBook::BrushColor(std::string_view AName) const {
  const TKVXStyleObjectDef* r = FindResource(AName);
  if (!r) return std::nullopt;
  if (r->Kind != KStyleKindBrush) throw EKVXInvalidCast("Invalid class typecast");
  const TKVXStyleValue* kind = r->Find("Brush.Kind");
  // A brush of kind None has no colour and is reported like a missing brush.
  if (kind && kind->Text == "None") return std::nullopt;
  const TKVXStyleValue* color = r->Find("Brush.Color");
  if (!color || color->Kind != TKVXStyleValue::TKind::Color) return std::nullopt;
  return color->Color;
}

const TKVXStyleObjectDef* TKVXStyleBook::Template(std::string_view AName) const {
  const TKVXStyleObjectDef* r = FindResource(AName);
  // Brush, path data and native objects are never templates; only objects of any other kind are.
  return r && !IsResourceKind(r->Kind) ? r : nullptr;
}

std::optional<std::string> TKVXStyleBook::PathData(std::string_view AName) const {
  const TKVXStyleObjectDef* r = FindResource(AName);
  if (!r || r->Kind != KStyleKindPathData) return std::nullopt;
  const TKVXStyleValue* data = r->Find("Data.Data");
  if (!data || data->Kind != TKVXStyleValue::TKind::Text) return std::nullopt;
  return data->Text;
}

std::string TKVXStyleBook::NativeStyleSheet(std::string_view ALookup) const {
  const TKVXStyleObjectDef* r = FindResource(ALookup);
  if (!r || r->Kind != KStyleKindNative) return {};
  std::string css;
  TAlphaColor c = 0;
  double n = 0;
  for (const auto& [name, v] : r->Properties) {
    if (name == "Fill.Color" && StyleColor(v, c))
      css += "background-color: " + Rgba(c) + ";";
    else if (name == "TextSettings.FontColor" && StyleColor(v, c))
      css += "color: " + Rgba(c) + ";";
    else if (name == "Stroke.Color" && StyleColor(v, c))
      css += "border: 1px solid " + Rgba(c) + ";";
    else if (name == "Selection.Color" && StyleColor(v, c))
      css += "selection-background-color: " + Rgba(c) + ";";
    else if (name == "XRadius" && StyleNumber(v, n))
      css += "border-radius: " + std::to_string(int(n)) + "px;";
    else if (name == "TextSettings.Font.Size" && StyleNumber(v, n))
      css += "font-size: " + std::to_string(int(n)) + "px;";
    else if (name == "Padding" && StyleNumber(v, n))
      css += "padding: " + std::to_string(int(n)) + "px;";
  }
  return css;
}

TKVXPtr<TKVXStyleBook> ActiveStyle() { return State().Active; }

void SetActiveStyle(const TKVXPtr<TKVXStyleBook>& AStyle) {
  TStyleState& s = State();
  s.Active = AStyle;
  // The palette changes before controls re-apply, so templates that read palette colours see the
  // new ones.
  if (AStyle) ApplyPalette(*AStyle);
  // Applying a template may create or destroy styled controls: walk a copy, skip the gone.
  const std::vector<TKVXStyledControl*> controls = s.Styled;
  for (TKVXStyledControl* c : controls) {
    // A control unregistered by an earlier iteration may already be destroyed, so it is skipped.
    if (std::find(s.Styled.begin(), s.Styled.end(), c) == s.Styled.end()) continue;
    c->NeedStyleLookup();
    c->ApplyStyleLookup();
  }
  // Destroyed editors are dropped before dereferencing. With no active style, each editor's sheet
  // is cleared.
  std::erase_if(s.Native, [](const auto& entry) { return entry.first.isNull(); });
  for (auto& [editor, lookup] : s.Native)
    editor->setStyleSheet(QString::fromStdString(AStyle ? AStyle->NativeStyleSheet(lookup) : ""));
}

bool LoadStyleFromFile(const std::string& AFileName) {
  try {
    std::ifstream in(AFileName, std::ios::binary);
    // The file is read in binary mode and in one piece. Its size is checked against
    // KStyleTextMaxBytes before anything is allocated.
    if (!in) throw EKVXStyleFileError("The file cannot be opened");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg yields -1 when the stream cannot report a position.
    if (size < 0) throw EKVXStyleFileError("The file cannot be read");
    if (size_t(size) > KStyleTextMaxBytes)
      throw EKVXStyleFileError(
          EKVXException::CreateFmt("Style file too large (%d bytes)", int64_t(size)));
    in.seekg(0);
    std::string text(size_t(size), '\0');
    if (!in.read(text.data(), size)) throw EKVXStyleFileError("The file cannot be read");
    // FromText parses before SetActiveStyle runs, so a damaged file throws while the previous
    // style is still active.
    SetActiveStyle(TKVXStyleBook::FromText(text, AFileName));
    return true;
  } catch (const std::exception& e) {
    UtilsLogError(nullptr, "Style \"%s\" not loaded, the previous style stays: %s", AFileName,
                  e.what());
    return false;
  }
}

void StyleNativeControl(QWidget* AEditor, const std::string& ALookup) {
  if (!AEditor) return;
  auto& native = State().Native;
  // Keeps one entry per editor: a second call replaces the earlier lookup.
  std::erase_if(native,
                [AEditor](const auto& e) { return e.first.isNull() || e.first == AEditor; });
  native.emplace_back(AEditor, ALookup);
  TKVXPtr<TKVXStyleBook> style = ActiveStyle();
  AEditor->setStyleSheet(QString::fromStdString(style ? style->NativeStyleSheet(ALookup) : ""));
}

namespace detail {
// There is no duplicate check; std::erase on unregister removes every copy.
void RegisterStyledControl(TKVXStyledControl* AControl) { State().Styled.push_back(AControl); }
void UnregisterStyledControl(TKVXStyledControl* AControl) { std::erase(State().Styled, AControl); }
}  // namespace detail

}  // namespace kvx
