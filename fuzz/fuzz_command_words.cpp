// Words of the standard-input commands and values put into page addresses: a number is taken
// only when the whole word is one decimal 32-bit integer (checked against strtoll), anything else
// raises the conversion error; percent-encoding leaves only unreserved characters and escapes,
// and decoding gives the text back.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/reports/KVXRtlErrors.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/text/KVXUriUtils.h"

namespace {

bool IsDecimalWord(const std::string& AText) {
  size_t i = AText.empty() ? 0 : (AText[0] == '+' || AText[0] == '-');
  if (i == AText.size()) return false;
  for (; i < AText.size(); ++i)
    if (AText[i] < '0' || AText[i] > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool expected = IsDecimalWord(text);
  long long reference = 0;
  if (expected) {
    errno = 0;
    reference = std::strtoll(text.c_str(), nullptr, 10);
    expected = errno == 0 && reference >= INT_MIN && reference <= INT_MAX;
  }
  try {
    const int value = kvx::StrToInt(text);
    if (!expected || value != reference) std::abort();
  } catch (const kvx::EKVXConvertError&) {
    if (expected) std::abort();
  }

  const std::string encoded = kvx::PercentEncode(text);
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (!unreserved && c != '%') std::abort();
  }
  if (kvx::PercentDecode(encoded) != text) std::abort();
  return 0;
}
