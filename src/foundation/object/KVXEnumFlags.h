#pragma once
// Bit operators for scoped enums whose values are OR-ed together. An enum opts in once, right
// after its declaration: KVX_ENUM_FLAGS(TFoo); in its own namespace, or
// KVX_ENUM_FLAGS_MEMBER(TFoo); inside the class that declares it. The opt-in is a declaration
// found by argument-dependent lookup, so it works for nested enums and before the class is
// complete; every other enum keeps the strictness of `enum class`.
// Value functions; any thread.

#include <concepts>
#include <type_traits>

// Never called: its presence is the opt-in. The static_assert takes the caller's semicolon.
#define KVX_ENUM_FLAGS(E)                                                        \
  [[maybe_unused]] constexpr bool KVXEnumFlagsOptIn(E) noexcept { return true; } \
  static_assert(true)
#define KVX_ENUM_FLAGS_MEMBER(E)                                                        \
  [[maybe_unused]] friend constexpr bool KVXEnumFlagsOptIn(E) noexcept { return true; } \
  static_assert(true)

namespace kvx {

template <class E>
concept KVXFlagEnum = std::is_enum_v<E> && requires(E AValue) {
  { KVXEnumFlagsOptIn(AValue) } -> std::same_as<bool>;
};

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
