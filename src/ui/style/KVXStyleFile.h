#pragma once
// The text form of style files: nested objects with one property per line. Any thread.
//
//   object rectangle              an object of a kind; its properties and children follow
//     StyleName = 'background'    texts are quoted with apostrophes, '' stands for one
//     Fill.Color = xFF2F374B      colours are xAARRGGBB
//     Data.Data = 'M0,0 L8,8 Z'   SVG path data is a text
//     Width = 12.5                numbers; names such as Client or True are identifiers
//   end
//
// Blank lines and lines starting with "//" are skipped; indentation is free. Theme templates
// and colour tokens work on this text line by line, so a value never spans lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/reports/KVXException.h"

namespace kvx {

KVX_DECLARE_EXCEPTION(EKVXStyleFileError, EKVXException);

using TAlphaColor = uint32_t;  // AARRGGBB

struct TKVXStyleValue {
  enum class TKind { Text, Number, Color, Ident };
  TKind Kind = TKind::Ident;
  std::string Text;  // the text, the identifier, or the number as written
  double Number = 0;
  TAlphaColor Color = 0;

  bool operator==(const TKVXStyleValue&) const = default;
};

struct TKVXStyleObjectDef {
  std::string Kind;
  std::vector<std::pair<std::string, TKVXStyleValue>> Properties;  // in file order
  std::vector<TKVXStyleObjectDef> Children;
  int Line = 0;

  // The last value given for AName, or nullptr.
  const TKVXStyleValue* Find(std::string_view AName) const;
  std::string StyleName() const;  // the text of StyleName, else ""

  bool operator==(const TKVXStyleObjectDef& o) const {
    return Kind == o.Kind && Properties == o.Properties && Children == o.Children;
  }
};

struct TKVXStyleDocument {
  std::vector<TKVXStyleObjectDef> Objects;
  bool operator==(const TKVXStyleDocument&) const = default;
};

// Limits that keep a hostile file from exhausting memory or the stack.
inline constexpr size_t KStyleTextMaxBytes = 16 * 1024 * 1024;
inline constexpr int KStyleMaxDepth = 32;
inline constexpr size_t KStyleMaxObjects = 200000;

// Raises EKVXStyleFileError naming the line, its length and a short hex prefix.
TKVXStyleDocument ParseStyleText(std::string_view AText);
// The text ParseStyleText reads back to the same document.
std::string StyleTextOf(const TKVXStyleDocument& ADocument);

}  // namespace kvx
