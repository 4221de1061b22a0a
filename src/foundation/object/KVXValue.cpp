/*
 * Reads TValue contents as a requested type. The integer readers widen the stored integer to a
 * signed 128-bit number, check it against the target type's bounds and narrow it, or raise
 * EKVXInvalidCast; AsDouble also accepts any integer kind. ToString formats each kind with
 * std::to_chars into a stack buffer.
 */
#include "foundation/object/KVXValue.h"

#include <charconv>
#include <limits>

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {

namespace {

[[noreturn]] void RaiseValueCast() { throw EKVXInvalidCast(SInvalidCast); }

// The integer kinds as one signed 128-bit number, so every range check is one comparison.
bool ValueAsWideInteger(const TValue& AValue, __int128& AOut) {
  switch (AValue.Kind()) {
    case TValueKind::vkEmpty:
      AOut = 0;
      return true;
    case TValueKind::vkInt32:
      AOut = AValue.Get<int32_t>();
      return true;
    case TValueKind::vkInt64:
      AOut = AValue.Get<int64_t>();
      return true;
    // Any uint64_t fits in the signed 128-bit range, so nothing is cut.
    case TValueKind::vkUInt64:
      AOut = AValue.Get<uint64_t>();
      return true;
    default:
      return false;
  }
}

template <class T>
T ValueAsIntegerOf(const TValue& AValue) {
  __int128 wide = 0;
  // For example, a vkUInt64 holding 3000000000 read by AsInteger gives wide 3000000000, above
  // 2147483647, so it raises; a vkInt64 holding -5 read by AsUInt64 fails the lower bound 0.
  if (!ValueAsWideInteger(AValue, wide) || wide < std::numeric_limits<T>::min() ||
      wide > std::numeric_limits<T>::max())
    RaiseValueCast();
  return T(wide);
}

}  // namespace

bool TValue::AsBoolean() const {
  if (IsEmpty()) return false;
  if (Kind() != TValueKind::vkBoolean) RaiseValueCast();
  return Get<bool>();
}

int32_t TValue::AsInteger() const { return ValueAsIntegerOf<int32_t>(*this); }
int64_t TValue::AsInt64() const { return ValueAsIntegerOf<int64_t>(*this); }
uint64_t TValue::AsUInt64() const { return ValueAsIntegerOf<uint64_t>(*this); }

double TValue::AsDouble() const {
  if (Kind() == TValueKind::vkDouble) return Get<double>();
  __int128 wide = 0;
  if (!ValueAsWideInteger(*this, wide)) RaiseValueCast();
  // Integers beyond 2^53 in magnitude may round to the nearest double.
  return double(wide);
}

std::string TValue::AsString() const {
  if (IsEmpty()) return {};
  if (Kind() != TValueKind::vkText) RaiseValueCast();
  return Get<std::string>();
}

std::string TValue::ToString() const {
  // 32 characters hold any 64-bit integer (at most 20) and the shortest form of any double (at
  // most 24).
  char buffer[32];
  std::to_chars_result end{};
  switch (Kind()) {
    case TValueKind::vkEmpty:
      return {};
    case TValueKind::vkBoolean:
      return Get<bool>() ? "true" : "false";
    case TValueKind::vkInt32:
      end = std::to_chars(buffer, buffer + sizeof buffer, Get<int32_t>());
      break;
    case TValueKind::vkInt64:
      end = std::to_chars(buffer, buffer + sizeof buffer, Get<int64_t>());
      break;
    case TValueKind::vkUInt64:
      end = std::to_chars(buffer, buffer + sizeof buffer, Get<uint64_t>());
      break;
    case TValueKind::vkDouble:
      end = std::to_chars(buffer, buffer + sizeof buffer, Get<double>());
      break;
    case TValueKind::vkText:
      return Get<std::string>();
  }
  return std::string(buffer, end.ptr);
}

}  // namespace kvx
