#pragma once
// Base of adapters that turn an object method into an interface. The adapter holds a counted
// reference to a reference-counted target, so the target lives as long as the adapter.

#include <cstring>
#include <string>
#include <type_traits>

#include "foundation/object/KVXWeakRefImpl.h"

namespace kvx {

class TKVXMethod2Intf : public TKVXWeakInterfacedObject {
 protected:
  // ARef: the method's object when it is reference counted; empty for a class method.
  explicit TKVXMethod2Intf(TKVXPtr<IKVXInterface> ARef) : FRef(std::move(ARef)) {}

  TKVXPtr<IKVXInterface> FRef;
};

// The counted reference an adapter takes on AObject: none unless it is an interfaced object.
template <class T>
TKVXPtr<IKVXInterface> MethodObjectRef(T* AObject) {
  if constexpr (std::is_base_of_v<IKVXInterface, T>)
    return TKVXPtr<IKVXInterface>(AObject);
  else
    return {};
}

// Identity of an object method: equal when both the code and the object are equal.
template <class M>
std::string MethodKey(const void* AObject, M AMethod) {
  std::string key(sizeof(AObject) + sizeof(M), '\0');
  std::memcpy(key.data(), &AObject, sizeof(AObject));
  std::memcpy(key.data() + sizeof(AObject), &AMethod, sizeof(M));
  return key;
}

}  // namespace kvx
