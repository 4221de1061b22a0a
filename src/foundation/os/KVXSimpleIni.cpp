/*
 * Holds an ini text as an ordered list of sections, each an ordered list of name/raw-value pairs.
 * Parse and LoadFromFile build that list, ToText and SaveToFile write it back, and the lookups
 * read or change it in place. Section names pass through NormalizeKey before every lookup. All
 * name comparisons go through SameName. Values are kept raw, exactly as they appear after '='.
 * QuoteValue and Unquote convert between raw and plain text, and callers choose when to apply
 * them.
 */
#include "foundation/os/KVXSimpleIni.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/os/KVXFileWrite.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {
namespace {

// Linear scan returning the first pair whose name matches without regard to ASCII case, or end()
// when none does; callers rely on end() to decide between insert and replace.
TKVXSimpleIni::TValues::iterator FindValue(TKVXSimpleIni::TValues& values, std::string_view name) {
  return std::find_if(values.begin(), values.end(),
                      [&](const auto& v) { return TKVXSimpleIni::SameName(v.first, name); });
}

}  // namespace

bool TKVXSimpleIni::SameName(std::string_view A, std::string_view B) { return SameTextAscii(A, B); }

std::string TKVXSimpleIni::NormalizeKey(std::string_view AKeyPath) {
  AKeyPath = TrimSpaceTabCrLf(AKeyPath);
  while (!AKeyPath.empty() && AKeyPath.front() == '\\') AKeyPath.remove_prefix(1);
  while (!AKeyPath.empty() && AKeyPath.back() == '\\') AKeyPath.remove_suffix(1);
  return std::string(AKeyPath);
}

// Reads line by line on '\n'; trimming removes a trailing '\r', so CR LF files parse like LF
// files.
TKVXSimpleIni TKVXSimpleIni::Parse(std::string_view AText) {
  TKVXSimpleIni ini;
  // The three bytes are the UTF-8 byte-order mark.
  if (AText.substr(0, 3) == "\xEF\xBB\xBF") AText.remove_prefix(3);
  TSection* current = nullptr;
  while (!AText.empty()) {
    const size_t eol = AText.find('\n');
    std::string_view line = TrimSpaceTabCrLf(AText.substr(0, eol));
    // With no '\n' left, the last line is consumed whole and the loop ends.
    AText = eol == std::string_view::npos ? std::string_view() : AText.substr(eol + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      // AddSection merges a repeated header into the existing section. The pointer is refreshed at
      // each header because push_back may move earlier sections. A pointer kept across a later
      // AddSection would be left dangling.
      current = &ini.AddSection(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    const std::string_view name = TrimSpaceTabCrLf(line.substr(0, eq));
    // An empty name is dropped, and so is a repeat; for "a=1" then "A=2" in one section, only
    // "a=1" is stored.
    if (name.empty() || FindValue(current->Values, name) != current->Values.end()) continue;
    current->Values.emplace_back(std::string(name),
                                 std::string(TrimSpaceTabCrLf(line.substr(eq + 1))));
  }
  return ini;
}

bool TKVXSimpleIni::LoadFromFile(const std::string& AFileName, TKVXSimpleIni& AIni) {
  std::ifstream in(AFileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  // The file is read in binary so every byte, '\r' included, reaches Parse unchanged. Parse then
  // handles the line ends itself.
  AIni = Parse(text.str());
  return true;
}

std::string TKVXSimpleIni::ToText() const {
  std::string out;
  for (const auto& section : FSections) {
    // Puts one blank line between sections but none before the first. An object with no sections
    // gives an empty string. Raw values are written unchanged, so text that needs quoting must
    // already have passed through QuoteValue.
    if (!out.empty()) out += '\n';
    out += '[' + section.Name + "]\n";
    for (const auto& [name, raw] : section.Values) out += name + '=' + raw + '\n';
  }
  return out;
}

bool TKVXSimpleIni::SaveToFile(const std::string& AFileName) const {
  try {
    WriteFileReplacing(AFileName, ToText());
    return true;
  } catch (const EKVXFileWriteError&) {
    return false;
  }
}

const TKVXSimpleIni::TSection* TKVXSimpleIni::FindSection(std::string_view AKeyPath) const {
  // The non-const overload only searches, so the const one reuses it rather than duplicating the
  // loop.
  return const_cast<TKVXSimpleIni*>(this)->FindSection(AKeyPath);
}

TKVXSimpleIni::TSection* TKVXSimpleIni::FindSection(std::string_view AKeyPath) {
  const std::string key = NormalizeKey(AKeyPath);
  for (auto& section : FSections)
    if (SameName(section.Name, key)) return &section;
  return nullptr;
}

TKVXSimpleIni::TSection& TKVXSimpleIni::AddSection(std::string_view AKeyPath) {
  // Never creates a second section with an equal normalized name. The returned reference lasts
  // only until the next push_back into FSections.
  if (TSection* existing = FindSection(AKeyPath)) return *existing;
  FSections.push_back(TSection{NormalizeKey(AKeyPath), {}});
  return FSections.back();
}

bool TKVXSimpleIni::DeleteSection(std::string_view AKeyPath) {
  const std::string key = NormalizeKey(AKeyPath);
  const auto it = std::find_if(FSections.begin(), FSections.end(),
                               [&](const TSection& s) { return SameName(s.Name, key); });
  if (it == FSections.end()) return false;
  FSections.erase(it);
  return true;
}

std::optional<std::string> TKVXSimpleIni::ReadRawValue(std::string_view AKeyPath,
                                                       std::string_view AName) const {
  const TSection* section = FindSection(AKeyPath);
  if (!section) return std::nullopt;
  // AName is compared as given, without trimming; the first match is returned.
  for (const auto& [name, raw] : section->Values)
    if (SameName(name, AName)) return raw;
  return std::nullopt;
}

std::optional<std::string> TKVXSimpleIni::ReadValue(std::string_view AKeyPath,
                                                    std::string_view AName) const {
  auto raw = ReadRawValue(AKeyPath, AName);
  if (!raw) return std::nullopt;
  return Unquote(*raw);
}

void TKVXSimpleIni::WriteRawValue(std::string_view AKeyPath, std::string_view AName,
                                  std::string_view ARaw) {
  TSection& section = AddSection(AKeyPath);
  // An existing value is replaced in place and keeps its position in the file; a new one goes at
  // the end of the section.
  const auto it = FindValue(section.Values, AName);
  if (it != section.Values.end())
    it->second = std::string(ARaw);
  else
    section.Values.emplace_back(std::string(AName), std::string(ARaw));
}

bool TKVXSimpleIni::DeleteValue(std::string_view AKeyPath, std::string_view AName) {
  TSection* section = FindSection(AKeyPath);
  if (!section) return false;
  const auto it = FindValue(section->Values, AName);
  if (it == section->Values.end()) return false;
  section->Values.erase(it);
  return true;
}

bool TKVXSimpleIni::IsQuoted(std::string_view ARaw) {
  return ARaw.size() >= 2 && ARaw.front() == '"' && ARaw.back() == '"';
}

std::string TKVXSimpleIni::QuoteValue(std::string_view AValue, bool AAlways) {
  // Quoting is needed when the value would not read back unchanged. Edge spaces would be trimmed
  // by Parse, outer quotes would be undone by Unquote, and a CR or LF would split the line. For
  // example, " a" becomes "\" a\"", and "\"x\"" becomes "\"\\\"x\\\"\"", which unquotes back to
  // "\"x\"".
  const bool needs = AValue != TrimSpaceTabCrLf(AValue) || IsQuoted(AValue) ||
                     AValue.find_first_of("\r\n") != std::string_view::npos;
  if (!AAlways && !needs) return std::string(AValue);
  std::string out = "\"";
  for (char c : AValue) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + '"';
}

std::string TKVXSimpleIni::Unquote(std::string_view ARaw) {
  if (!IsQuoted(ARaw)) return std::string(ARaw);
  const std::string_view body = ARaw.substr(1, ARaw.size() - 2);
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    // A backslash that is the last character of the body has no following character, so it is
    // copied as is. For example, "\"a\\qb\\\"" unquotes to a\qb\.
    if (body[i] == '\\' && i + 1 < body.size()) {
      switch (body[i + 1]) {
        case '\\':
          out += '\\';
          ++i;
          continue;
        case '"':
          out += '"';
          ++i;
          continue;
        case 'n':
          out += '\n';
          ++i;
          continue;
        case 'r':
          out += '\r';
          ++i;
          continue;
        case 't':
          out += '\t';
          ++i;
          continue;
        default:
          break;  // any other backslash stays, so Windows-style paths read as written
      }
    }
    out += body[i];
  }
  return out;
}

}  // namespace kvx
