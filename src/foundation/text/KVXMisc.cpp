/*
 * Stand-alone helpers for quoting, hex output, sign and rounding. GetModuleNameNoExt gives the
 * program's own path, read through the Linux /proc/self/exe link.
 */
#include "foundation/text/KVXMisc.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

namespace kvx {

std::string EnsureQuoted(std::string_view AText) {
  if (AText.size() < 2) return std::string(AText);
  std::string result;
  if (AText.front() != '"') result += '"';
  result += AText;
  if (AText.back() != '"') result += '"';
  return result;
}

bool IsNotLowerCaseChar(char c) { return c < 'a' || c > 'z'; }

std::string BytesToHex(const TKVXBytes& AData, int ALast) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  // Past the end of the data there is nothing to read; the caller gets the bytes that exist.
  const int last = std::min<int>(ALast, int(AData.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    hex += digits[AData[i] >> 4];
    hex += digits[AData[i] & 0x0F];
  }
  return hex;
}

int SignOf(double x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }

int64_t RoundAwayFromZero(double x) {
  double integral = 0;
  const double fraction = std::modf(x, &integral);
  // -0.5 splits into -0 and -0.5, giving 0 + -1 = -1.
  return int64_t(integral) + SignOf(fraction);
}

std::string GetModuleNameNoExt() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  // Drops only the last extension: client.bin becomes client.
  exe.replace_extension();
  return exe.string();
}

}  // namespace kvx
