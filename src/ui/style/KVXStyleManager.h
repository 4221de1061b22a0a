#pragma once
// Loaded styles and the active one: named brushes, path data, control templates and the looks of
// native editors. Loading another style re-applies every styled control, re-styles the native
// editors and sets the application palette from the style's base brushes. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXRtlErrors.h"
#include "ui/style/KVXStyleFile.h"

class QWidget;

namespace kvx {

// Kinds of the top-level resources; every other kind is a control template.
inline constexpr const char* KStyleKindBrush = "brush";        // Brush.Color, Brush.Kind
inline constexpr const char* KStyleKindPathData = "pathdata";  // Data.Data
inline constexpr const char* KStyleKindNative = "native";      // looks of native editors

// Base brushes the application palette follows.
inline constexpr const char* KPaletteWindowBrush = "palette_window_brush";
inline constexpr const char* KPaletteTextBrush = "palette_text_brush";
inline constexpr const char* KPaletteBaseBrush = "palette_base_brush";
inline constexpr const char* KPaletteButtonBrush = "palette_button_brush";
inline constexpr const char* KPaletteHighlightBrush = "palette_highlight_brush";

// One parsed style; immutable.
class TKVXStyleBook : public TKVXInterfacedObject {
 public:
  TKVXStyleBook(TKVXStyleDocument ADocument, std::string ASource);
  // Raises EKVXStyleFileError.
  static TKVXPtr<TKVXStyleBook> FromText(std::string_view AText, std::string ASource);

  // A top-level resource by style name (the last one of that name wins), or nullptr.
  const TKVXStyleObjectDef* FindResource(std::string_view AName) const;
  // The colour of the brush resource; nullopt when there is none of that name. Raises
  // EKVXInvalidCast when the resource of that name is not a brush.
  std::optional<TAlphaColor> BrushColor(std::string_view AName) const;
  // A resource that is a control template, or nullptr.
  const TKVXStyleObjectDef* Template(std::string_view AName) const;
  // The path data of a path resource; nullopt when there is none.
  std::optional<std::string> PathData(std::string_view AName) const;
  // The Qt style sheet of a native editor's look; empty when the style has none.
  std::string NativeStyleSheet(std::string_view ALookup) const;
  const std::string& Source() const { return FSource; }
  const TKVXStyleDocument& Document() const { return FDocument; }

 private:
  TKVXStyleDocument FDocument;
  std::string FSource;
};

TKVXPtr<TKVXStyleBook> ActiveStyle();
// Makes AStyle the active style (nullptr: none) and re-applies every styled control.
void SetActiveStyle(const TKVXPtr<TKVXStyleBook>& AStyle);
// Loads and activates a style file. An unreadable or damaged file logs an error, leaves the
// previous style active and returns false.
bool LoadStyleFromFile(const std::string& AFileName);

// Gives a native editor (edit, memo, combo box, scroll bar) the look ALookup of the active style,
// now and after each style change.
void StyleNativeControl(QWidget* AEditor, const std::string& ALookup);

}  // namespace kvx

namespace kvx {
class TKVXStyledControl;
namespace detail {
// Styled controls enter and leave the set a style change re-applies.
void RegisterStyledControl(TKVXStyledControl* AControl);
void UnregisterStyledControl(TKVXStyledControl* AControl);
}  // namespace detail
}  // namespace kvx
