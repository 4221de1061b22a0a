/*
 * Keeps a binding's properties in a name-ordered map of strings guarded by one mutex; every method
 * holds the lock for its whole body, so GetNames returns a consistent snapshot.
 */
#include "foundation/di/DIConfigurableTypes.h"

namespace kvx {

bool TDIComponentProperties::HasValue(const std::string& AName) {
  std::lock_guard lock(FLock);
  return FValues.count(AName) != 0;
}

std::string TDIComponentProperties::GetValue(const std::string& AName) {
  std::lock_guard lock(FLock);
  auto it = FValues.find(AName);
  // An absent name and a value set to the empty string both read as empty; HasValue tells them
  // apart.
  return it == FValues.end() ? std::string() : it->second;
}

void TDIComponentProperties::SetValue(const std::string& AName, const std::string& AValue) {
  std::lock_guard lock(FLock);
  FValues[AName] = AValue;
}

std::vector<std::string> TDIComponentProperties::GetNames() {
  std::lock_guard lock(FLock);
  std::vector<std::string> names;
  names.reserve(FValues.size());
  for (const auto& kv : FValues) names.push_back(kv.first);
  return names;
}

int TDIComponentProperties::Count() {
  std::lock_guard lock(FLock);
  return int(FValues.size());
}

TKVXPtr<IDIComponentProperties> NewComponentProperties() {
  return MakeKVX<TDIComponentProperties>();
}

}  // namespace kvx
