#include "foundation/logging/KVXLogSelf.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace kvx {

std::string KVXClassName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Drop the namespaces of the outermost name only: "kvx::TKVXFoo<kvx::T>" -> "TKVXFoo<kvx::T>".
  size_t depth = 0, cut = std::string::npos;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name[i] == ':' && name[i + 1] == ':') cut = i + 2;
  }
  return cut == std::string::npos ? name : name.substr(cut);
}

std::string TKVXLogSelf::ClassName() const {
  if (!FType) return "-";
  // Demangling costs more than the rest of a log call; a thread's classes are few.
  thread_local std::unordered_map<const std::type_info*, std::string> cache;
  auto it = cache.find(FType);
  if (it == cache.end()) it = cache.emplace(FType, KVXClassName(*FType)).first;
  return it->second;
}

}  // namespace kvx
