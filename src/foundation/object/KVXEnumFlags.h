#pragma once
// Bit operators for scoped enums whose values are OR-ed together. An enum opts in once, next to
// its declaration, with KVX_ENUM_FLAGS(TFoo) at namespace scope in kvx; every other enum keeps
// the strictness of `enum class`. The operators are found by argument-dependent lookup.
// Value functions; any thread.

#include <type_traits>

namespace kvx {

template <class E>
inline constexpr bool KVXEnumFlagsEnabled = false;

template <class E>
concept KVXFlagEnum = std::is_enum_v<E> && KVXEnumFlagsEnabled<E>;

#define KVX_ENUM_FLAGS(E) \
  template <>             \
  inline constexpr bool KVXEnumFlagsEnabled<E> = true

template <KVXFlagEnum E>
constexpr std::underlying_type_t<E> KVXFlagBits(E AValue) noexcept {
  return static_cast<std::underlying_type_t<E>>(AValue);
}

template <KVXFlagEnum E>
constexpr E operator|(E A, E B) noexcept {
  return static_cast<E>(KVXFlagBits(A) | KVXFlagBits(B));
}

template <KVXFlagEnum E>
constexpr E operator&(E A, E B) noexcept {
  return static_cast<E>(KVXFlagBits(A) & KVXFlagBits(B));
}

template <KVXFlagEnum E>
constexpr E operator^(E A, E B) noexcept {
  return static_cast<E>(KVXFlagBits(A) ^ KVXFlagBits(B));
}

// The complement keeps the underlying type's width: `Set & ~Flag` clears Flag and nothing else.
template <KVXFlagEnum E>
constexpr E operator~(E A) noexcept {
  return static_cast<E>(static_cast<std::underlying_type_t<E>>(~KVXFlagBits(A)));
}

template <KVXFlagEnum E>
constexpr E& operator|=(E& A, E B) noexcept {
  return A = A | B;
}

template <KVXFlagEnum E>
constexpr E& operator&=(E& A, E B) noexcept {
  return A = A & B;
}

// True when every bit of AFlag is set in ASet; an empty AFlag is always contained.
template <KVXFlagEnum E>
constexpr bool HasFlag(E ASet, E AFlag) noexcept {
  return (ASet & AFlag) == AFlag;
}

}  // namespace kvx
