/*
 * Lower-cases and truncates UTF-8 text one code point at a time. Decode reads one character with
 * strict checks (no overlong forms, surrogates or values above U+10FFFF) and reports 0 bytes for a
 * bad sequence. Both public functions then treat that position as a single raw byte. Encode writes
 * a code point back, and non-ASCII characters go through towlower_l with a C.UTF-8 locale made
 * once.
 */
#include "foundation/text/KVXLowerCase.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace kvx {
namespace {

// Decodes one UTF-8 character at APos; 0 bytes when the sequence is not valid.
size_t Decode(std::string_view AText, size_t APos, char32_t& ACode) {
  const auto b = [&](size_t i) { return uint8_t(AText[APos + i]); };
  const size_t left = AText.size() - APos;
  const uint8_t c = b(0);
  size_t n;
  char32_t code;
  if (c < 0x80) return ACode = c, 1;
  if ((c & 0xE0) == 0xC0)
    n = 2, code = c & 0x1F;
  else if ((c & 0xF0) == 0xE0)
    n = 3, code = c & 0x0F;
  else if ((c & 0xF8) == 0xF0)
    n = 4, code = c & 0x07;
  else
    return 0;
  // Checked before the loop, so continuation bytes are never read past the end of the text.
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(i) & 0x3F);
  }
  static constexpr char32_t KMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // KMin rejects overlong forms: C0 80 decodes to 0, which is below KMin[2] = 0x80. C3 A9 gives
  // (0x03 << 6) | 0x29 = 0xE9 and is accepted.
  if (code < KMin[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  ACode = code;
  return n;
}

void Encode(char32_t ACode, std::string& AOut) {
  if (ACode < 0x80) {
    AOut += char(ACode);
  } else if (ACode < 0x800) {
    AOut += char(0xC0 | (ACode >> 6));
    AOut += char(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AOut += char(0xE0 | (ACode >> 12));
    AOut += char(0x80 | ((ACode >> 6) & 0x3F));
    AOut += char(0x80 | (ACode & 0x3F));
  } else {
    AOut += char(0xF0 | (ACode >> 18));
    AOut += char(0x80 | ((ACode >> 12) & 0x3F));
    AOut += char(0x80 | ((ACode >> 6) & 0x3F));
    AOut += char(0x80 | (ACode & 0x3F));
  }
}

locale_t UTF8Locale() {
  // Made once and kept for the process's life.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return locale;
}

}  // namespace

std::string KVXLowerCase(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  const locale_t locale = UTF8Locale();
  for (size_t i = 0; i < AText.size();) {
    char32_t code;
    const size_t n = Decode(AText, i, code);
    if (n == 0) {
      // A byte that starts no valid sequence is copied as it is, and decoding resumes at the next
      // byte.
      out += AText[i++];
      continue;
    }
    if (code < 0x80)
      out += (code >= 'A' && code <= 'Z') ? char(code - 'A' + 'a') : char(code);
    else
      Encode(locale ? char32_t(towlower_l(wint_t(code), locale)) : code, out);
    i += n;
  }
  return out;
}

std::string KVXTruncateCodePoints(std::string_view AText, size_t ACount) {
  size_t pos = 0;
  for (size_t count = 0; pos < AText.size() && count < ACount; ++count) {
    char32_t code;
    const size_t n = Decode(AText, pos, code);
    // An invalid byte counts as one character. "héllo" with ACount 2 keeps three bytes, "hé".
    pos += n == 0 ? 1 : n;
  }
  return std::string(AText.substr(0, pos));
}

}  // namespace kvx
