#pragma once
// The small ini form of the policy file and of the user's registry file: "[key path]" sections
// and "name=value" lines. Section and value names are found without regard to ASCII case, like
// registry keys. Not the config.ini parser: no comments are kept, no layout is preserved.
// A value written in double quotes may carry \\ \" \n \r \t escapes; other values are taken as
// written, trimmed. Not thread-safe; one object per use.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx {

class TKVXSimpleIni {
 public:
  using TValues = std::vector<std::pair<std::string, std::string>>;
  struct TSection {
    std::string Name;
    TValues Values;  // in file order; names unique
  };

  // Lines starting with ';' or '#' are comments; a byte-order mark is skipped; lines before the
  // first section and lines without '=' are ignored. A repeated name keeps its first value.
  static TKVXSimpleIni Parse(std::string_view AText);
  // Reads the file; false when it cannot be opened (AIni stays empty).
  static bool LoadFromFile(const std::string& AFileName, TKVXSimpleIni& AIni);
  std::string ToText() const;
  // Writes a temporary file beside AFileName and renames it over; false on failure.
  bool SaveToFile(const std::string& AFileName) const;

  // Key paths compare without leading or trailing '\' and without regard to ASCII case.
  static std::string NormalizeKey(std::string_view AKeyPath);
  static bool SameName(std::string_view A, std::string_view B);

  const TSection* FindSection(std::string_view AKeyPath) const;
  TSection* FindSection(std::string_view AKeyPath);
  TSection& AddSection(std::string_view AKeyPath);  // the existing one when present
  bool DeleteSection(std::string_view AKeyPath);
  const std::vector<TSection>& Sections() const { return FSections; }
  std::vector<TSection>& Sections() { return FSections; }

  // The value as written in the file (trimmed, quotes and escapes kept).
  std::optional<std::string> ReadRawValue(std::string_view AKeyPath, std::string_view AName) const;
  // The value with its quotes and escapes undone.
  std::optional<std::string> ReadValue(std::string_view AKeyPath, std::string_view AName) const;
  // Stores ARaw as it will be written; creates the section when missing.
  void WriteRawValue(std::string_view AKeyPath, std::string_view AName, std::string_view ARaw);
  bool DeleteValue(std::string_view AKeyPath, std::string_view AName);

  // The stored form of a text: quoted and escaped when AAlways or when it needs it to read back
  // unchanged; Unquote reverses it (a value not in quotes is returned as it is).
  static std::string QuoteValue(std::string_view AValue, bool AAlways = false);
  static bool IsQuoted(std::string_view ARaw);
  static std::string Unquote(std::string_view ARaw);

 private:
  std::vector<TSection> FSections;
};

}  // namespace kvx
