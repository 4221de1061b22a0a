/*
 * Parses, prints and compares the protocol version, which packs major and minor into one Major
 * field. FromString splits the text on dots and range-checks each part with ReadNumber. ToString
 * splits Major back into its two digits.
 */
#include "foundation/text/KVXProgramVersion.h"

#include <charconv>

#include <fmt/format.h>

namespace kvx {
namespace {

// Digits that fit a 16-bit field: floor(16 * log10(2)) = 4.
constexpr int DigitsOf16Bits = 4;
constexpr uint32_t Pow10(int n) { return n == 0 ? 1 : 10 * Pow10(n - 1); }

bool ReadNumber(std::string_view s, uint32_t maxValue, uint32_t& value) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars accepts no sign or spaces, and trailing text or a value that overflows uint32_t
  // fails.
  return ec == std::errc() && end == s.data() + s.size() && value <= maxValue;
}

}  // namespace

TKVXProtocolVersion TKVXProtocolVersion::FromString(std::string_view AText) {
  TKVXProtocolVersion result;
  std::string_view parts[3];
  size_t count = 0;
  for (;;) {
    const size_t dot = AText.find('.');
    if (count == 3) return result;  // more than three parts
    parts[count++] = AText.substr(0, dot);
    if (dot == std::string_view::npos) break;
    AText.remove_prefix(dot + 1);
  }
  if (count != 3) return result;
  uint32_t first = 0, second = 0, third = 0;
  // The bounds are 999, 9 and 9999. "17.1.11" gives Major 17 * 10 + 1 = 171 and Minor 11, and the
  // largest Major, 9999, fits uint16_t.
  if (!ReadNumber(parts[0], Pow10(DigitsOf16Bits - 1) - 1, first) ||
      !ReadNumber(parts[1], 9, second) || !ReadNumber(parts[2], Pow10(DigitsOf16Bits) - 1, third))
    return result;
  result.Major = uint16_t(first * 10 + second);
  result.Minor = uint16_t(third);
  return result;
}

std::string TKVXProtocolVersion::ToString(bool AWithBuild) const {
  std::string text = fmt::format("{}.{}.{}", Major / 10, Major % 10, Minor);
  if (AWithBuild && !Build.empty()) text += "." + Build;
  return text;
}

bool TKVXProtocolVersion::IsCompatible(const TKVXProtocolVersion& AOther) const {
  // Major holds both major and minor, so 17.1 and 17.2 are not compatible.
  return ProgramType == AOther.ProgramType && Major == AOther.Major;
}

const TKVXProtocolVersion& CurrentProtocolVersion() {
  static const TKVXProtocolVersion version(0, 171, 11, "20251204_171414");
  return version;
}

}  // namespace kvx
