/*
 * Parses a line-based style text into a tree of objects and writes such a tree back. Each line is
 * blank, a // comment, "object Kind", "end", or "Name = value"; a stack of open objects decides
 * where each new object or property goes. Limits on size, depth and object count, and any
 * malformed line, raise EKVXStyleFileError with the line number. StyleTextOf writes properties
 * before children, two spaces per level, in a form the parser reads back.
 */
#include "ui/style/KVXStyleFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kvx {
namespace {

// Underscore counts as a letter, so identifiers may begin with one.
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Newline is not blank, since lines are split on it; a trailing \r from CRLF is trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimStyleBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsIdent(std::string_view s) {
  if (s.empty() || !IsAlpha(s[0])) return false;
  for (char c : s)
    if (!IsAlpha(c) && !IsDigit(c)) return false;
  return true;
}

// Dotted property names: Fill.Color, TextSettings.Font.Size.
bool IsPropertyName(std::string_view s) {
  // Splits on dots and checks each part as an identifier: "Fill.Color" passes, while "Fill..Color"
  // and ".Fill" fail on an empty part.
  if (s.empty() || s.back() == '.') return false;
  size_t start = 0;
  while (start <= s.size()) {
    const size_t dot = s.find('.', start);
    const std::string_view part =
        s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (!IsIdent(part)) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

// The message gives the line's length and at most its first four bytes in hex, not the text.
[[noreturn]] void Fail(int ALine, std::string_view ALineText, const char* AWhat) {
  std::string hex;
  for (size_t i = 0; i < ALineText.size() && i < 4; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", unsigned(static_cast<unsigned char>(ALineText[i])));
    hex += b;
  }
  throw EKVXStyleFileError(EKVXException::CreateFmt("Style file, line %d (%d bytes, starts %s): %s",
                                                    ALine, int(ALineText.size()), hex, AWhat));
}

// Tries quoted text, then an x colour, then a number, then an identifier.
bool ParseValue(std::string_view s, TKVXStyleValue& v) {
  if (s.empty()) return false;
  if (s[0] == '\'') {
    std::string text;
    size_t i = 1;
    for (;;) {
      if (i >= s.size()) return false;
      if (s[i] == '\'') {
        // A doubled quote is one literal quote: 'it''s' reads as it's.
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          text += '\'';
          i += 2;
          continue;
        }
        break;
      }
      text += s[i++];
    }
    // The closing quote must end the value, so 'a' b fails.
    if (i + 1 != s.size()) return false;
    v.Kind = TKVXStyleValue::TKind::Text;
    v.Text = std::move(text);
    return true;
  }
  // Exactly x and eight hex digits: xFF0000FF gives 0xFF0000FF.
  if (s.size() == 9 && (s[0] == 'x' || s[0] == 'X') && IsHex(s[1])) {
    uint32_t c = 0;
    for (size_t i = 1; i < 9; ++i) {
      if (!IsHex(s[i])) return false;
      const char ch = s[i];
      // ch | 0x20 lowercases A to F before the subtraction.
      c = (c << 4) | uint32_t(IsDigit(ch) ? ch - '0' : (ch | 0x20) - 'a' + 10);
    }
    v.Kind = TKVXStyleValue::TKind::Color;
    v.Color = c;
    return true;
  }
  // Optional minus, digits, then an optional dot with at least one digit: "-", "1.", ".5" and
  // "1e5" fail. Text keeps the original spelling, so Write returns it unchanged.
  if (IsDigit(s[0]) || s[0] == '-') {
    size_t i = s[0] == '-' ? 1 : 0;
    const size_t digits = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == digits) return false;
    if (i < s.size() && s[i] == '.') {
      const size_t frac = ++i;
      while (i < s.size() && IsDigit(s[i])) ++i;
      if (i == frac) return false;
    }
    if (i != s.size()) return false;
    double d = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec != std::errc()) return false;
    v.Kind = TKVXStyleValue::TKind::Number;
    v.Number = d;
    v.Text = std::string(s);
    return true;
  }
  if (!IsIdent(s)) return false;
  // x followed by hex digits only is a colour of the wrong length, not a name.
  if ((s[0] == 'x' || s[0] == 'X') && s.size() > 1 &&
      std::all_of(s.begin() + 1, s.end(), [](char c) { return IsHex(c); }))
    return false;
  v.Kind = TKVXStyleValue::TKind::Ident;
  v.Text = std::string(s);
  return true;
}

// Two spaces per level; text is requoted with doubled quotes, colours are written as x and eight
// uppercase hex digits, and numbers and identifiers come from their stored text.
void Write(std::string& out, const TKVXStyleObjectDef& o, int depth) {
  const std::string indent(size_t(depth) * 2, ' ');
  out += indent + "object " + o.Kind + "\n";
  for (const auto& [name, v] : o.Properties) {
    out += indent + "  " + name + " = ";
    switch (v.Kind) {
      case TKVXStyleValue::TKind::Text:
        out += '\'';
        for (char c : v.Text) out += c == '\'' ? std::string("''") : std::string(1, c);
        out += '\'';
        break;
      case TKVXStyleValue::TKind::Color: {
        char b[10];
        std::snprintf(b, sizeof b, "x%08X", unsigned(v.Color));
        out += b;
        break;
      }
      default:
        out += v.Text;
    }
    out += '\n';
  }
  for (const auto& child : o.Children) Write(out, child, depth + 1);
  out += indent + "end\n";
}

}  // namespace

const TKVXStyleValue* TKVXStyleObjectDef::Find(std::string_view AName) const {
  // Searches from the back, so the last of repeated names wins.
  for (auto it = Properties.rbegin(); it != Properties.rend(); ++it)
    if (it->first == AName) return &it->second;
  return nullptr;
}

std::string TKVXStyleObjectDef::StyleName() const {
  const TKVXStyleValue* v = Find("StyleName");
  // Empty unless StyleName holds quoted text.
  return v && v->Kind == TKVXStyleValue::TKind::Text ? v->Text : std::string();
}

TKVXStyleDocument ParseStyleText(std::string_view AText) {
  if (AText.size() > KStyleTextMaxBytes)
    throw EKVXStyleFileError(
        EKVXException::CreateFmt("Style file too large (%d bytes)", int(AText.size())));
  // A UTF-8 byte order mark is skipped.
  if (AText.substr(0, 3) == "\xEF\xBB\xBF") AText.remove_prefix(3);
  TKVXStyleDocument doc;
  // The pointers stay valid: a list only grows while none of its elements is open.
  std::vector<TKVXStyleObjectDef*> open;
  size_t objects = 0;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < AText.size()) {
    size_t eol = AText.find('\n', pos);
    if (eol == std::string_view::npos) eol = AText.size();
    const std::string_view raw = AText.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    const std::string_view line = TrimStyleBlanks(raw);
    // Skipped lines still count, so errors report the file's own line numbers.
    if (line.empty() || line.substr(0, 2) == "//") continue;
    if (line.find('\0') != std::string_view::npos) Fail(lineNo, raw, "a NUL byte");
    if (line == "end") {
      if (open.empty()) Fail(lineNo, raw, "\"end\" without an object");
      open.pop_back();
      continue;
    }
    // "object" alone falls through and fails as neither object, end nor property.
    if (line.substr(0, 7) == "object " || line.substr(0, 7) == "object\t") {
      const std::string_view kind = TrimStyleBlanks(line.substr(7));
      if (!IsIdent(kind)) Fail(lineNo, raw, "bad object kind");
      if (int(open.size()) >= KStyleMaxDepth) Fail(lineNo, raw, "objects nested too deep");
      if (++objects > KStyleMaxObjects) Fail(lineNo, raw, "too many objects");
      auto& list = open.empty() ? doc.Objects : open.back()->Children;
      // Line is kept for the unclosed-object error at the end.
      list.push_back(TKVXStyleObjectDef{std::string(kind), {}, {}, lineNo});
      open.push_back(&list.back());
      continue;
    }
    // The first = splits, so a value may hold one: Text = 'a=b'.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) Fail(lineNo, raw, "neither object, end nor property");
    if (open.empty()) Fail(lineNo, raw, "a property outside an object");
    const std::string_view name = TrimStyleBlanks(line.substr(0, eq));
    // "object" and "end" open and close objects; as names they would not read back.
    if (!IsPropertyName(name) || name == "object" || name == "end")
      Fail(lineNo, raw, "bad property name");
    TKVXStyleValue v;
    if (!ParseValue(TrimStyleBlanks(line.substr(eq + 1)), v)) Fail(lineNo, raw, "bad value");
    open.back()->Properties.emplace_back(std::string(name), std::move(v));
  }
  // Reports the innermost unclosed object.
  if (!open.empty()) Fail(open.back()->Line, "", "object without \"end\"");
  return doc;
}

std::string StyleTextOf(const TKVXStyleDocument& ADocument) {
  std::string out;
  for (const auto& o : ADocument.Objects) Write(out, o, 0);
  return out;
}

}  // namespace kvx
