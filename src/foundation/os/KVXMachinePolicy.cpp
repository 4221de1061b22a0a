#include "foundation/os/KVXMachinePolicy.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/os/KVXSimpleIni.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// A missing file is the usual case (no policy); only a file that exists but cannot be read is
// worth a line.
std::optional<TKVXSimpleIni> LoadPolicy() {
  const std::string file = MachinePolicyFile();
  TKVXSimpleIni ini;
  if (TKVXSimpleIni::LoadFromFile(file, ini)) return ini;
  if (errno != ENOENT && errno != ENOTDIR)
    UtilsLogWarning(nullptr, "Machine policy file %s cannot be read: %s", file,
                    std::strerror(errno));
  return std::nullopt;
}

}  // namespace

std::string MachinePolicyFile() {
  const char* env = std::getenv(KVXMachinePolicyEnvVar);
  return env && *env ? std::string(env) : std::string(KVXDefaultMachinePolicyFile);
}

bool MachinePolicyKeyExists(std::string_view AKeyPath) {
  const auto ini = LoadPolicy();
  return ini && ini->FindSection(AKeyPath) != nullptr;
}

std::optional<std::string> ReadMachinePolicyValue(std::string_view AKeyPath,
                                                  std::string_view AName) {
  const auto ini = LoadPolicy();
  if (!ini) return std::nullopt;
  return ini->ReadValue(AKeyPath, AName);
}

std::vector<std::pair<std::string, std::string>> ReadMachinePolicyValues(
    std::string_view AKeyPath) {
  std::vector<std::pair<std::string, std::string>> result;
  const auto ini = LoadPolicy();
  if (!ini) return result;
  if (const auto* section = ini->FindSection(AKeyPath))
    for (const auto& [name, raw] : section->Values)
      result.emplace_back(name, TKVXSimpleIni::Unquote(raw));
  return result;
}

}  // namespace kvx
