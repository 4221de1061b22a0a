/*
 * Builds SGR escape sequences for coloured log text and strips them out again. TAnsiEscapes
 * collects attributes by value. ToString wraps the text between an opening escape and a reset.
 * RemoveAnsiEscapes scans with one PCRE2 pattern that is compiled once and shared by all threads,
 * while each thread has its own match scratch space.
 */
#include "foundation/logging/KVXAnsiEscapes.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace kvx {
namespace {

pcre2_code* EscapePattern() {
  static pcre2_code* const code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const char pattern[] = "\\x1B\\[\\d+(?:;\\d+)*m";
    pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0,
                                  &error, &offset, nullptr);
    // A throw here leaves the static uninitialised, so the next call tries the compilation again.
    if (!c) throw std::logic_error("colour escape pattern does not compile");
    pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is absent
    return c;
  }();
  return code;
}

// Match data per thread: the pattern is shared read-only, the scratch space is not.
struct TMatchData {
  pcre2_match_data* Data = pcre2_match_data_create_from_pattern(EscapePattern(), nullptr);
  ~TMatchData() { pcre2_match_data_free(Data); }
};

}  // namespace

TAnsiEscapes TAnsiEscapes::With(std::string_view AAttribute) const {
  TAnsiEscapes r = *this;
  // Chaining FG(196).BOLD() gives FEscapes "38;5;196;1": each attribute after the first is
  // preceded by ";".
  if (!r.FEscapes.empty()) r.FEscapes += ';';
  r.FEscapes += AAttribute;
  return r;
}

std::string TAnsiEscapes::ToString() const {
  std::string s;
  // The fixed bytes added below are 7: two for ESC "[", one for "m" and four for the reset.
  s.reserve(FEscapes.size() + FText.size() + 8);
  s += "\x1B[";
  s += FEscapes;
  s += 'm';
  s += FText;
  s += "\x1B[0m";
  return s;
}

std::string RemoveAnsiEscapes(std::string_view AText) {
  // Fast path: text with no ESC byte cannot hold a match and is copied unchanged.
  if (AText.find('\x1B') == std::string_view::npos) return std::string(AText);
  thread_local TMatchData md;
  std::string out;
  out.reserve(AText.size());
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(AText.data());
  PCRE2_SIZE start = 0;
  // Each round copies the bytes before the match and resumes after it. For example, ESC "[1;31m"
  // "hi" ESC "[0m" yields "hi". The pattern cannot match empty, so start always advances.
  while (start < AText.size()) {
    const int rc = pcre2_match(EscapePattern(), subject, AText.size(), start, 0, md.Data, nullptr);
    if (rc < 0) break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.Data);
    out.append(AText.substr(start, ov[0] - start));
    start = ov[1];
  }
  if (start < AText.size()) out.append(AText.substr(start));
  return out;
}

#undef PCRE2_CODE_UNIT_WIDTH

}  // namespace kvx
