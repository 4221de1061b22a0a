#include "foundation/text/KVXUriUtils.h"

#include <cctype>
#include <utility>

namespace kvx {

std::string FetchText(std::string& AInput, std::string_view ADelimiter) {
  const size_t pos = ADelimiter.empty() ? std::string::npos : AInput.find(ADelimiter);
  if (pos == std::string::npos) return std::exchange(AInput, std::string());
  std::string head = AInput.substr(0, pos);
  AInput.erase(0, pos + ADelimiter.size());
  return head;
}

size_t RPosText(std::string_view ASub, std::string_view AText) {
  if (ASub.empty() || ASub.size() > AText.size()) return 0;
  for (size_t start = AText.size() - ASub.size() + 1; start-- > 0;) {
    size_t i = 0;
    while (i < ASub.size() && std::tolower(static_cast<unsigned char>(AText[start + i])) ==
                                  std::tolower(static_cast<unsigned char>(ASub[i])))
      ++i;
    if (i == ASub.size()) return start + 1;
  }
  return 0;
}

std::string PercentEncode(std::string_view AText, std::string_view AKeep) {
  static constexpr char KHexDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(AText.size());
  for (const char c : AText) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alnum = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9');
    if (alnum || (byte != 0 && AKeep.find(c) != std::string_view::npos)) {
      out += c;
    } else {
      out += '%';
      out += KHexDigits[byte >> 4];
      out += KHexDigits[byte & 15];
    }
  }
  return out;
}

std::string PercentDecode(std::string_view AText) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '%' && i + 2 < AText.size() && hex(AText[i + 1]) >= 0 &&
        hex(AText[i + 2]) >= 0) {
      out += static_cast<char>(hex(AText[i + 1]) * 16 + hex(AText[i + 2]));
      i += 2;
    } else {
      out += AText[i];
    }
  }
  return out;
}

std::string PercentEncode(std::string_view AText) {
  static constexpr char KHexDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(AText.size());
  for (const char c : AText) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += KHexDigits[byte >> 4];
      out += KHexDigits[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace kvx
