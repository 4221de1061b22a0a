#pragma once
// The values of one queued main-thread call (TKVXCallValue keeps 32- and 64-bit integers apart,
// unlike the property-bag value). Pointers and object references travel as intptr_t
// at full width. Any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

using TKVXCallValue = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                   TKVXPtr<IKVXInterface>>;
using TVariantArray = std::vector<TKVXCallValue>;

namespace variants_detail {
template <class T>
struct IsKVXPtr : std::false_type {};
template <class T>
struct IsKVXPtr<TKVXPtr<T>> : std::true_type {};
}  // namespace variants_detail

// One argument as a variant. Kinds without a variant form do not compile.
template <class A>
TKVXCallValue ToVariant(A&& AValue) {
  using T = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<T, TKVXCallValue>)
    return AValue;
  else if constexpr (std::is_same_v<T, bool>)
    return AValue;
  else if constexpr (std::is_same_v<T, char>)
    return std::string(1, AValue);
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) <= 4)
    return int32_t(AValue);
  else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) < 4)
    return int32_t(AValue);
  else if constexpr (std::is_integral_v<T> && sizeof(T) <= 8)
    return int64_t(AValue);  // unsigned 32-bit values keep their value
  else if constexpr (std::is_floating_point_v<T>)
    return double(AValue);
  else if constexpr (std::is_convertible_v<const T&, std::string_view>)
    return std::string(std::string_view(AValue));
  else if constexpr (variants_detail::IsKVXPtr<T>::value)
    return TKVXPtr<IKVXInterface>(AValue);
  else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
    return int64_t(reinterpret_cast<intptr_t>(AValue));
  else
    static_assert(sizeof(T) == 0, "invalid data type");
}

template <class... A>
TVariantArray VarRecArrayToVariantArray(A&&... AValues) {
  TVariantArray r;
  r.reserve(sizeof...(A));
  (r.push_back(ToVariant(std::forward<A>(AValues))), ...);
  return r;
}

// The interface a variant holds; nullptr for any other kind.
TKVXPtr<IKVXInterface> VariantToInterface(const TKVXCallValue& AValue);
// Integer kinds (and Booleans) as a 64-bit integer; 0 for any other kind.
int64_t VariantToInt64(const TKVXCallValue& AValue);
bool VariantToBool(const TKVXCallValue& AValue);
// Texts as they are, numbers in decimal, Booleans as "True"/"False"; empty otherwise.
std::string VariantToString(const TKVXCallValue& AValue);

}  // namespace kvx
