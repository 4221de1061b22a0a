#pragma once
// SGR colour escapes for log lines, and their removal. Any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

// A text with SGR attributes; each operation returns the record with one attribute appended.
struct TAnsiEscapes {
  std::string FEscapes;  // attributes joined by ";"
  std::string FText;

  TAnsiEscapes() = default;
  TAnsiEscapes(std::string_view AText) : FText(AText) {}

  TAnsiEscapes FG(uint8_t AColorCode) const { return With("38;5;" + std::to_string(AColorCode)); }
  TAnsiEscapes BG(uint8_t AColorCode) const { return With("48;5;" + std::to_string(AColorCode)); }
  TAnsiEscapes BOLD() const { return With("1"); }
  TAnsiEscapes FAINT() const { return With("2"); }
  TAnsiEscapes BLINK() const { return With("5"); }
  TAnsiEscapes STRIKE() const { return With("9"); }

  // ESC "[" escapes "m" text ESC "[0m".
  std::string ToString() const;
  operator std::string() const { return ToString(); }
  std::string operator+() const { return ToString(); }

 private:
  TAnsiEscapes With(std::string_view AAttribute) const;
};

// Removes every escape matching ESC "[" digits (";" digits)* "m"; the pattern is compiled once.
std::string RemoveAnsiEscapes(std::string_view AText);

}  // namespace kvx
