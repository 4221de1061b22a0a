/*
 * Cuts a text to MaxTextLength UTF-16 code units, counting a four-byte UTF-8 character as two: 256
 * ASCII letters pass whole, while 257 become the first 256 plus "[...]".
 */
#include "foundation/reports/KVXException.h"

namespace kvx {

std::string EKVXException::LimitText(std::string_view text) {
  size_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const size_t charUnits = len == 4 ? 2 : 1;  // outside the basic plane: a surrogate pair
    if (units + charUnits > MaxTextLength) return std::string(text.substr(0, i)) + "[...]";
    units += charUnits;
    i += len;
  }
  return std::string(text);
}

}  // namespace kvx
