/*
 * Overrides the string map's value search for case-insensitive mode and supplies creation
 * routines; the thread-safe, raw and plain variants of the interface map and of the string list
 * build the same classes.
 */
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"

#include "foundation/text/KVXStrUtils.h"

namespace kvx {

bool TVnxUStrUStrMap::ContainsValue(const std::string& Value) {
  // In case-sensitive mode the base exact comparison applies.
  if (FValueCaseSensitive) return TKVXThreadSafeDictionary::ContainsValue(Value);
  TKVXReadGuard guard(FLock);
  // Scans every entry under the read lock, comparing with SameTextAscii, so "ABC" matches a stored
  // "abc".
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
TKVXPtr<IKVXStringInterfaceMap> NewThreadSafeStringInterfaceMap() {
  return NewStringInterfaceMap();
}
TKVXPtr<IKVXStringInterfaceMap> NewRawStringInterfaceMap() { return NewStringInterfaceMap(); }
TKVXPtr<IVnxList<std::string>> NewStringList() {
  return MakeKVX<TKVXThreadSafeList<std::string>>();
}
TKVXPtr<IVnxList<std::string>> NewThreadSafeStringList() { return NewStringList(); }

}  // namespace kvx
