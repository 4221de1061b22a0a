// Inline style editing on arbitrary style texts, names and values: whatever is set reads back
// (for a name without ";" or ":"), a removed name is gone, and a rewritten text rewrites to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/html/DadovOrovor.h"

namespace {
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  return b == std::string::npos ? std::string()
                                : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Three parts separated by NUL: style, name, value.
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t a = all.find('\0'), b = a == std::string::npos ? a : all.find('\0', a + 1);
  if (b == std::string::npos) return 0;
  // The name as callers pass it: trimmed (the operations compare it unchanged).
  const std::string style = all.substr(0, a), name = Trim(all.substr(a + 1, b - a - 1)),
                    value = all.substr(b + 1);
  const std::string set = kvx::SetStyleTextProperty(style, name, value);
  const bool plain = name.find_first_of(";:") == std::string::npos &&
                     value.find_first_of(";:") == std::string::npos && !Trim(name).empty() &&
                     Lower(Trim(name)) == Trim(name);
  if (plain && kvx::GetStyleTextProperty(set, Trim(name)) != Trim(value)) std::abort();
  const std::string removed = kvx::RemoveStyleTextProperty(set, Trim(name));
  if (plain && !kvx::GetStyleTextProperty(removed, Trim(name)).empty()) std::abort();
  // No declaration name holds ";": this removes nothing and only rewrites.
  if (kvx::RemoveStyleTextProperty(removed, ";") != removed) std::abort();
  return 0;
}
