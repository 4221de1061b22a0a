// Feeds arbitrary bytes to the ini parser as a file's content, damaged or not, and checks what a
// save writes: it loads without a content issue, it gives back every key the save wrote with its
// value (in order; line ends inside a value come back as CR LF), and a second save writes it
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ini/KVXIniParser.h"

namespace {

using TKeys = std::vector<std::pair<std::string, std::string>>;

std::string CrLf(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += s[i];
    }
  }
  return out;
}

// Names with a control character (tab, vertical tab and form feed aside) are not written.
bool Written(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\v' && c != '\f') return false;
  return true;
}

TKeys Keys(kvx::TKVXIniParser& p, const std::string& section) {
  TKeys keys;
  if (!p.SectionExists(section)) return keys;
  for (auto* item : p.GetSectionItems(section)) {
    if (item->Type() != kvx::IKVXIniParser::TItem::TType::Key || item->IsEmpty()) continue;
    auto* key = static_cast<kvx::IKVXIniParser::TItemKey*>(item);
    if (Written(key->Name)) keys.emplace_back(key->Name, CrLf(key->Value));
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parser = kvx::MakeKVX<kvx::TKVXIniParser>();
  parser->LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  parser->GetSubSections("Server");
  const std::string once = parser->SaveToText();

  auto again = kvx::MakeKVX<kvx::TKVXIniParser>();
  again->LoadFromBytes(once);
  if (!again->GetContentIssue().empty()) std::abort();
  for (const std::string& section : parser->GetSectionNames()) {
    if (!Written(section)) continue;
    const TKeys keys = Keys(*parser, section);
    if (!keys.empty() && Keys(*again, section) != keys) std::abort();
  }
  if (again->SaveToText() != once) std::abort();
  return 0;
}
