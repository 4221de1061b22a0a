// Feeds arbitrary bytes to the style-file parser (themes come from servers and users). Whatever
// it accepts must write back to a text that reads to the same document and writes identically.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/style/KVXStyleFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvx::TKVXStyleDocument doc;
  try {
    doc = kvx::ParseStyleText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kvx::EKVXStyleFileError&) {
    return 0;
  }
  const std::string once = kvx::StyleTextOf(doc);
  const kvx::TKVXStyleDocument again = kvx::ParseStyleText(once);
  if (!(again == doc) || kvx::StyleTextOf(again) != once) std::abort();
  return 0;
}
