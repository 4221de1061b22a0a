#pragma once
// The optional scalar of the REST data objects: empty, a boolean, a 32-bit, 64-bit or unsigned
// 64-bit integer, a floating-point number or a text. It holds what the code or the server put in
// it; the readers pick the type they expect. Empty reads as false, 0 or "". A value of one kind
// read as another fails with EKVXInvalidCast, except between integer kinds (when the number
// fits) and from an integer to a floating-point number. A plain value: any thread may read a
// value nobody writes.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace kvx {

// The order of the kinds is the order of the alternatives in TValue's storage.
enum class TValueKind : uint8_t {
  vkEmpty,
  vkBoolean,
  vkInt32,
  vkInt64,
  vkUInt64,
  vkDouble,
  vkText
};

class TValue {
 public:
  TValue() = default;
  TValue(bool AValue) : FValue(AValue) {}
  // Signed integers up to 32 bits and unsigned ones below 32 bits are 32-bit values, unsigned
  // 32-bit and signed 64-bit ones 64-bit values, unsigned 64-bit ones unsigned 64-bit values.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) TValue(T AValue)
      : FValue(Store(AValue)) {}
  TValue(double AValue) : FValue(AValue) {}
  TValue(std::string AValue) : FValue(std::move(AValue)) {}
  TValue(std::string_view AValue) : FValue(std::string(AValue)) {}
  TValue(const char* AValue) : FValue(std::string(AValue)) {}
  // Would turn into a boolean silently.
  template <class T>
  TValue(T*) = delete;
  TValue(std::nullptr_t) = delete;

  TValueKind Kind() const { return TValueKind(FValue.index()); }
  bool IsEmpty() const { return FValue.index() == 0; }

  bool AsBoolean() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  std::string AsString() const;
  // The text form of any kind: "" when empty, "true"/"false", decimal integers, the shortest
  // text that reads back to the same double.
  std::string ToString() const;

  // The stored value itself, without copy or conversion: T is the type of Kind() (bool, int32_t,
  // int64_t, uint64_t, double or std::string); another raises std::bad_variant_access.
  template <class T>
  const T& Get() const {
    return std::get<T>(FValue);
  }

  friend bool operator==(const TValue&, const TValue&) = default;

 private:
  using TStorage =
      std::variant<std::monostate, bool, int32_t, int64_t, uint64_t, double, std::string>;

  template <class T>
  static TStorage Store(T AValue) {
    if constexpr (std::is_signed_v<T> && sizeof(T) <= 4)
      return int32_t(AValue);
    else if constexpr (std::is_unsigned_v<T> && sizeof(T) < 4)
      return int32_t(AValue);
    else if constexpr (std::is_signed_v<T> || sizeof(T) <= 4)
      return int64_t(AValue);
    else
      return uint64_t(AValue);
  }

  TStorage FValue;
};

}  // namespace kvx
