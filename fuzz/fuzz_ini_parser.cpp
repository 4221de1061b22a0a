// Feeds arbitrary bytes to the ini parser as a file's content, then checks that what a save
// writes loads back to the same content, for every input the parser takes as text (binary data is
// flagged and its settings are not used).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/ini/KVXIniParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parser = kvx::MakeKVX<kvx::TKVXIniParser>();
  parser->LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  parser->GetSubSections("Server");
  parser->GetKey("Server", "Address");
  const std::string once = parser->SaveToText();
  if (!parser->GetContentIssue().empty()) return 0;

  auto again = kvx::MakeKVX<kvx::TKVXIniParser>();
  again->LoadFromBytes(once);
  if (again->SaveToText() != once) std::abort();
  return 0;
}
