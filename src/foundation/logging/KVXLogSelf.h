#pragma once
// The object on whose behalf a log line is written; the log tag is its class name.

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace kvx {

class TKVXLogSelf {
 public:
  TKVXLogSelf(std::nullptr_t = nullptr) noexcept {}
  template <class T>
  TKVXLogSelf(const T* self) noexcept : FAddress(self) {
    if (self) {
      if constexpr (std::is_polymorphic_v<T>)
        FType = &typeid(*self);
      else
        FType = &typeid(T);
    }
  }

  bool IsSet() const noexcept { return FType != nullptr; }
  const void* Address() const noexcept { return FAddress; }
  // The unqualified class name ("TKVXFoo" for kvx::TKVXFoo), "-" when no object is given.
  std::string ClassName() const;

 private:
  const std::type_info* FType = nullptr;
  const void* FAddress = nullptr;
};

// Unqualified, demangled name of a type ("TKVXFoo" for kvx::TKVXFoo<...> keeps the arguments).
std::string KVXClassName(const std::type_info& type);
// The same for an object's dynamic type.
template <class T>
std::string KVXClassNameOf(const T& AObject) {
  return KVXClassName(typeid(AObject));
}

}  // namespace kvx
