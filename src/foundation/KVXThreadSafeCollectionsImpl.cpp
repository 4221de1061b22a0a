/*
 * String collections built on the thread-safe dictionary and list, including a string map whose
 * value search can ignore ASCII case.
 */
#include "foundation/KVXThreadSafeCollectionsImpl.h"

namespace kvx {
namespace {

// Folds only A to Z, so other bytes, UTF-8 letters included, must match exactly. Different lengths
// fail at once.
bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool TVnxUStrUStrMap::ContainsValue(const std::string& Value) {
  if (FValueCaseSensitive) return TKVXThreadSafeDictionary::ContainsValue(Value);
  // The case-insensitive search scans every value under the read lock.
  TKVXReadGuard guard(FLock);
  for (const auto& kv : FDictionary)
    if (SameTextAscii(kv.second, Value)) return true;
  return false;
}

TKVXPtr<IKVXStringMap> NewStringMap(bool AValueCaseSensitive) {
  return MakeKVX<TVnxUStrUStrMap>(AValueCaseSensitive);
}
TKVXPtr<IKVXStringMap> NewCaseSensitiveStringMap() { return NewStringMap(true); }
TKVXPtr<IKVXStringInterfaceMap> NewStringInterfaceMap() {
  return MakeKVX<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXInterface>>>();
}
// The thread-safe and raw variants return the same kind of map as NewStringInterfaceMap.
TKVXPtr<IKVXStringInterfaceMap> NewThreadSafeStringInterfaceMap() {
  return NewStringInterfaceMap();
}
TKVXPtr<IKVXStringInterfaceMap> NewRawStringInterfaceMap() { return NewStringInterfaceMap(); }
TKVXPtr<IVnxList<std::string>> NewStringList() {
  return MakeKVX<TKVXThreadSafeList<std::string>>();
}
TKVXPtr<IVnxList<std::string>> NewThreadSafeStringList() { return NewStringList(); }

}  // namespace kvx
