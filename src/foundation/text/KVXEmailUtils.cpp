/*
 * Checks e-mail addresses against one PCRE2 pattern and splits valid ones at the first "@".
 * EmailRegex compiles the pattern once and shares it. Each IsValidEmail call makes its own match
 * data from that compiled code. The two part getters validate first and return an empty string for
 * any text that fails.
 */
#include "foundation/text/KVXEmailUtils.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kvx {
namespace {

// Anchored by ^ and $: a local part of the listed characters, then dot-separated labels of 1 to 63
// letters, digits or hyphens that neither start nor end with a hyphen.
constexpr char KEmailPattern[] =
    "^[a-zA-Z0-9.!#$%&'*+\\/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
    "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$";

// Compiled once; pcre2_match is thread-safe with per-call match data.
pcre2_code* EmailRegex() {
  static pcre2_code* code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(KEmailPattern), PCRE2_ZERO_TERMINATED, 0,
                         &error, &offset, nullptr);
  }();
  return code;
}

}  // namespace

bool IsValidEmail(std::string_view AText) {
  if (AText.empty()) return false;
  std::string lower(AText);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> match(
      pcre2_match_data_create_from_pattern(EmailRegex(), nullptr), pcre2_match_data_free);
  const int rc = pcre2_match(EmailRegex(), reinterpret_cast<PCRE2_SPTR>(lower.data()), lower.size(),
                             0, 0, match.get(), nullptr);
  if (rc < 0) return false;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
  // The match must cover the whole lowered text, from offset 0 up to its size.
  return ovector[0] == 0 && ovector[1] == lower.size();
}

std::string GetEmailLocalPart(std::string_view AText) {
  if (!IsValidEmail(AText)) return {};
  // A valid address holds an "@", so find never gives npos here.
  return std::string(AText.substr(0, AText.find('@')));
}

std::string GetEmailDomainPart(std::string_view AText) {
  if (!IsValidEmail(AText)) return {};
  return std::string(AText.substr(AText.find('@')));
}

#undef PCRE2_CODE_UNIT_WIDTH

}  // namespace kvx
