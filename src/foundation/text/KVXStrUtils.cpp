#include "foundation/text/KVXStrUtils.h"

#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

// One UTF-8 character at Pos: its code point (U+FFFD for a malformed byte) and its byte length.
char32_t DecodeAt(std::string_view s, size_t pos, size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  len = 1;
  if (b0 < 0x80) return b0;
  size_t n = b0 >= 0xF0 && b0 < 0xF8 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || pos + n > s.size()) return 0xFFFD;
  char32_t cp = b0 & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  len = n;
  return cp;
}

std::vector<char32_t> CodePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0, len = 0; i < s.size(); i += len) out.push_back(DecodeAt(s, i, len));
  return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

int FirstDelimiterPos(std::string_view Delimiters, std::string_view Text) {
  const auto delims = CodePoints(Delimiters);
  for (size_t i = 0, len = 0; i < Text.size(); i += len) {
    const char32_t c = DecodeAt(Text, i, len);
    for (char32_t d : delims)
      if (c == d) return int(i) + 1;
  }
  return 0;
}

TKVXStringList SplitText(std::string_view Text, std::string_view Delimiters,
                         const TKVXSplitAddProc& AAddProc) {
  TKVXStringList list;
  auto add = [&](std::string item) {
    if (AAddProc)
      AAddProc(list, item);
    else
      list.push_back(std::move(item));
  };
  std::string_view rest = Text;
  for (int p; (p = FirstDelimiterPos(Delimiters, rest)) > 0;) {
    size_t len;
    DecodeAt(rest, size_t(p - 1), len);
    add(std::string(rest.substr(0, size_t(p - 1))));
    rest.remove_prefix(size_t(p - 1) + len);
  }
  add(std::string(rest));
  return list;
}

TKVXStringList SplitNonEmpty(std::string_view Text, std::string_view Delimiters,
                             const TKVXSplitAddProc& AAddProc) {
  auto list = SplitText(Text, Delimiters, AAddProc);
  for (size_t i = list.size(); i-- > 0;)
    if (list[i].empty()) list.erase(list.begin() + long(i));
  return list;
}

std::unique_ptr<char[]> AnsiStrNewCopy(std::string_view S) {
  auto buffer = std::make_unique<char[]>(S.size() + 1);
  AnsiStrCopyTo(S, buffer.get());
  return buffer;
}

void AnsiStrCopyTo(std::string_view S, char* Dest) {
  if (!S.empty()) std::memcpy(Dest, S.data(), S.size());
  Dest[S.size()] = '\0';
}

std::string PAnsiCharToAnsiString(const char* P) { return P ? std::string(P) : std::string(); }

int PAnsiCharLength(const char* P) { return P ? int(std::strlen(P)) : 0; }

std::string RemoveLineBreaks(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

bool IsInitialsSeparator(char32_t C) { return C == U' ' || C == U'-' || C == U'.'; }

std::string GetInitials(std::string_view Text) {
  std::string out;
  bool inWord = false;
  for (size_t i = 0, len = 0; i < Text.size(); i += len) {
    const char32_t c = DecodeAt(Text, i, len);
    if (IsInitialsSeparator(c)) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      out.append(Text.substr(i, len));
    }
  }
  return out;
}

std::string UnicodeToAscii(std::string_view Text) {
  std::string out;
  for (size_t i = 0, len = 0; i < Text.size(); i += len) {
    const char32_t c = DecodeAt(Text, i, len);
    out += c < 0x80 ? char(c) : '?';
  }
  return out;
}

namespace {
// Code points of the bytes 0x80 to 0x9F; the rest of the page equals Latin-1.
constexpr char16_t KWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

std::string Utf8ToWindows1252(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0, len = 0; i < Text.size(); i += len) {
    const char32_t c = DecodeAt(Text, i, len);
    char byte = '?';
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      byte = char(c);
    } else {
      for (size_t k = 0; k < std::size(KWindows1252High); ++k)
        if (KWindows1252High[k] == c) byte = char(0x80 + k);
    }
    out += byte;
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (unsigned char b : Text) {
    if (b < 0x80)
      out += char(b);
    else
      AppendUtf8(out, b < 0xA0 ? KWindows1252High[b - 0x80] : b);
  }
  return out;
}

bool ContainsDotWithoutSpace(std::string_view Text) {
  return Text.find('.') != std::string_view::npos && Text.find(' ') == std::string_view::npos;
}

std::string NormalizeWebAddress(std::string_view Text) {
  std::string address;
  if (ContainsDotWithoutSpace(Text)) {
    address = std::string(Text);
    size_t firstLen;
    if (!Text.empty() && CodePoints(Text).size() >= 2 && DecodeAt(Text, 0, firstLen) < 0x80 &&
        address[0] >= 'A' && address[0] <= 'Z')
      address[0] = char(address[0] - 'A' + 'a');
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://"))
      address = "http://" + address;
  }
  std::string out;
  out.reserve(address.size());
  for (unsigned char b : address) {
    if (b < 33 || b > 126 || std::strchr("+\"#'<>%", b))
      out += fmt::format("%{:02X}", b);
    else
      out += char(b);
  }
  return out;
}

std::string_view TrimAtOrBelowSpace(std::string_view Text) {
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  return Text;
}

std::string_view TrimSpaceTabCrLf(std::string_view Text) {
  const size_t b = Text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return Text.substr(b, Text.find_last_not_of(" \t\r\n") - b + 1);
}

bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char x = A[i], y = B[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool StartsTextAscii(std::string_view AText, std::string_view APrefix) {
  return AText.size() >= APrefix.size() && SameTextAscii(AText.substr(0, APrefix.size()), APrefix);
}

int StrToInt(std::string_view AText) {
  std::string_view digits = AText;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      (digits[0] == '-' && AText[0] == '+'))
    throw EKVXConvertError(EKVXException::CreateFmt(SInvalidInteger, std::string(AText)));
  return value;
}

void AppendUtf8(std::string& AOut, uint32_t ACodePoint) {
  const uint32_t cp = ACodePoint;
  if (cp < 0x80) {
    AOut += char(cp);
  } else if (cp < 0x800) {
    AOut += char(0xC0 | (cp >> 6));
    AOut += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    AOut += char(0xE0 | (cp >> 12));
    AOut += char(0x80 | ((cp >> 6) & 0x3F));
    AOut += char(0x80 | (cp & 0x3F));
  } else {
    AOut += char(0xF0 | (cp >> 18));
    AOut += char(0x80 | ((cp >> 12) & 0x3F));
    AOut += char(0x80 | ((cp >> 6) & 0x3F));
    AOut += char(0x80 | (cp & 0x3F));
  }
}

std::string Utf16ToUtf8(std::string_view ABytes, bool ALittleEndian, bool* AUnpaired) {
  const size_t units = ABytes.size() / 2;
  auto unit = [&](size_t k) -> uint32_t {
    const auto a = static_cast<unsigned char>(ABytes[2 * k]);
    const auto b = static_cast<unsigned char>(ABytes[2 * k + 1]);
    return ALittleEndian ? (a | (b << 8)) : ((a << 8) | b);
  };
  std::string out;
  out.reserve(units);
  for (size_t k = 0; k < units; ++k) {
    uint32_t cp = unit(k);
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
      if (AUnpaired) *AUnpaired = true;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8ToUtf16(std::string_view AText, bool ALittleEndian) {
  std::string out;
  out.reserve(AText.size() * 2);
  auto unit = [&](uint32_t u) {
    const char lo = char(u & 0xFF), hi = char(u >> 8);
    out += ALittleEndian ? lo : hi;
    out += ALittleEndian ? hi : lo;
  };
  for (size_t i = 0, len = 0; i < AText.size(); i += len) {
    uint32_t cp = DecodeAt(AText, i, len);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string Utf8Sanitized(std::string_view ABytes) {
  std::string out;
  out.reserve(ABytes.size());
  for (size_t i = 0, len = 0; i < ABytes.size(); i += len) {
    const uint32_t cp = DecodeAt(ABytes, i, len);
    const bool overlong =
        (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool malformed = len == 1 && cp >= 0x80;
    if (malformed || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      AppendUtf8(out, 0xFFFD);
    else
      out.append(ABytes.substr(i, len));
  }
  return out;
}

}  // namespace kvx
