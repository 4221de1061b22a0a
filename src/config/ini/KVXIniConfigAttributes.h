#pragma once
// The attributes of the config.ini records and their descriptor tables. Each record type
// declares, once and next to the type, its section and its fields with their attributes; one
// generic reader and writer walk these tables. A new key is a new field with its attributes.

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "config/ini/KVXIniSecureText.h"
#include "config/ini/KVXIniVersionRule.h"
#include "foundation/object/KVXMemberPointer.h"

namespace kvx {

// An integer bounded to [Min, Max]; a value read outside it is replaced by Min.
template <int32_t Lo, int32_t Hi>
struct TKVXBoundedInteger {
  static constexpr int32_t Min = Lo;
  static constexpr int32_t Max = Hi;
  int32_t Value = 0;

  TKVXBoundedInteger() = default;
  TKVXBoundedInteger(int32_t v) : Value(v) {}
  operator int32_t() const { return Value; }
};
using TInteger1ToMax = TKVXBoundedInteger<1, INT32_MAX>;
using TInteger0ToMax = TKVXBoundedInteger<0, INT32_MAX>;

// A value as the engine moves it between file and record; monostate is "no value".
using TKVXIniValue =
    std::variant<std::monostate, bool, int32_t, double, std::string, TKVXIniSecureText>;

enum class TKVXIniFieldKind { Boolean, Integer, Real, Text, SecureText };

// Attribute classes.
struct ConfigSectionAttribute {
  std::string FName;
};
struct ConfigDefaultAttribute {
  TKVXIniValue FValue;
  ConfigDefaultAttribute(const char* v) : FValue(std::string(v)) {}
  ConfigDefaultAttribute(std::string v) : FValue(std::move(v)) {}
  ConfigDefaultAttribute(bool v) : FValue(v) {}
  ConfigDefaultAttribute(int32_t v) : FValue(v) {}
  ConfigDefaultAttribute(double v) : FValue(v) {}
};
struct ConfigNoSaveAttribute {};
struct ConfigSubSectionNameAttribute {};
// In files whose version matches FRule the field lives in FSection under FKey (empty: its name).
struct ConfigVersionAttribute {
  std::string FRule;
  std::string FSection;
  std::string FKey;
  bool Matches(const TKVXProtocolVersion& v) const { return MatchVersionRule(FRule, v); }
};
// A converter function by qualified name and the rule under which it applies (empty: always).
struct ConfigFunctionAttribute {
  std::string FFuncName;
  std::string FRule;
  bool Matches(const TKVXProtocolVersion& v) const {
    return FRule.empty() || MatchVersionRule(FRule, v);
  }
};
struct ConfigFunctionReadAttribute : ConfigFunctionAttribute {};
struct ConfigFunctionWriteAttribute : ConfigFunctionAttribute {};

inline ConfigSectionAttribute ConfigSection(std::string AName) { return {std::move(AName)}; }
inline ConfigDefaultAttribute ConfigDefault(ConfigDefaultAttribute v) { return v; }
inline ConfigNoSaveAttribute ConfigNoSave() { return {}; }
inline ConfigSubSectionNameAttribute ConfigSubSectionName() { return {}; }
inline ConfigVersionAttribute ConfigVersion(std::string ARule, std::string ASection,
                                            std::string AKey = {}) {
  return {std::move(ARule), std::move(ASection), std::move(AKey)};
}
inline ConfigFunctionReadAttribute ConfigFunctionRead(std::string AFuncName,
                                                      std::string ARule = {}) {
  return {{std::move(AFuncName), std::move(ARule)}};
}
inline ConfigFunctionWriteAttribute ConfigFunctionWrite(std::string AFuncName,
                                                        std::string ARule = {}) {
  return {{std::move(AFuncName), std::move(ARule)}};
}

// One field of a record with its attributes and its typed access.
struct TKVXIniFieldDesc {
  std::string Name;
  TKVXIniFieldKind Kind = TKVXIniFieldKind::Text;
  int64_t Min = INT32_MIN;  // integer fields
  int64_t Max = INT32_MAX;
  std::optional<TKVXIniValue> Default;
  bool NoSave = false;
  bool SubSectionName = false;
  std::vector<ConfigVersionAttribute> Versions;      // declaration order
  std::vector<ConfigFunctionReadAttribute> Reads;    // only the first is considered
  std::vector<ConfigFunctionWriteAttribute> Writes;  // only the first is considered
  TKVXIniValue (*Get)(const void* ARecord) = nullptr;
  void (*Set)(void* ARecord, const TKVXIniValue& AValue) = nullptr;
};

// A record type: its section, its record-level attributes and its fields in declaration order.
struct TKVXIniRecordDesc {
  std::string TypeName;
  std::optional<ConfigSectionAttribute> Section;
  bool NoSave = false;
  std::vector<ConfigFunctionReadAttribute> Reads;
  std::vector<TKVXIniFieldDesc> Fields;
  void (*Reset)(void* ARecord) = nullptr;

  const TKVXIniFieldDesc* FindField(std::string_view AName) const {
    for (const auto& f : Fields)
      if (f.Name == AName) return &f;
    return nullptr;
  }
};

namespace ini_detail {

template <class M>
using TMemberTraits = TKVXMemberPointer<M>;

template <class T>
struct TIsBounded : std::false_type {};
template <int32_t Lo, int32_t Hi>
struct TIsBounded<TKVXBoundedInteger<Lo, Hi>> : std::true_type {};

template <class T>
constexpr TKVXIniFieldKind KindOf() {
  if constexpr (std::is_same_v<T, bool>)
    return TKVXIniFieldKind::Boolean;
  else if constexpr (std::is_same_v<T, int32_t> || TIsBounded<T>::value)
    return TKVXIniFieldKind::Integer;
  else if constexpr (std::is_same_v<T, double>)
    return TKVXIniFieldKind::Real;
  else if constexpr (std::is_same_v<T, std::string>)
    return TKVXIniFieldKind::Text;
  else if constexpr (std::is_same_v<T, TKVXIniSecureText>)
    return TKVXIniFieldKind::SecureText;
  else
    static_assert(sizeof(T) == 0, "config.ini fields are bool, integer, double, text or secret");
}

template <auto Member>
TKVXIniValue GetField(const void* ARecord) {
  using Tr = TMemberTraits<decltype(Member)>;
  const auto& v = static_cast<const typename Tr::Record*>(ARecord)->*Member;
  if constexpr (TIsBounded<typename Tr::Type>::value)
    return TKVXIniValue(int32_t(v.Value));
  else
    return TKVXIniValue(v);
}

template <auto Member>
void SetField(void* ARecord, const TKVXIniValue& AValue) {
  using Tr = TMemberTraits<decltype(Member)>;
  auto& field = static_cast<typename Tr::Record*>(ARecord)->*Member;
  using T = typename Tr::Type;
  if constexpr (TIsBounded<T>::value) {
    if (auto p = std::get_if<int32_t>(&AValue)) field.Value = *p;
  } else {
    if (auto p = std::get_if<T>(&AValue)) field = *p;
  }
}

inline void Apply(TKVXIniFieldDesc& d, const ConfigDefaultAttribute& a) { d.Default = a.FValue; }
inline void Apply(TKVXIniFieldDesc& d, const ConfigNoSaveAttribute&) { d.NoSave = true; }
inline void Apply(TKVXIniFieldDesc& d, const ConfigSubSectionNameAttribute&) {
  d.SubSectionName = true;
}
inline void Apply(TKVXIniFieldDesc& d, const ConfigVersionAttribute& a) { d.Versions.push_back(a); }
inline void Apply(TKVXIniFieldDesc& d, const ConfigFunctionReadAttribute& a) {
  d.Reads.push_back(a);
}
inline void Apply(TKVXIniFieldDesc& d, const ConfigFunctionWriteAttribute& a) {
  d.Writes.push_back(a);
}

inline void Apply(TKVXIniRecordDesc& d, const ConfigSectionAttribute& a) { d.Section = a; }
inline void Apply(TKVXIniRecordDesc& d, const ConfigNoSaveAttribute&) { d.NoSave = true; }
inline void Apply(TKVXIniRecordDesc& d, const ConfigFunctionReadAttribute& a) {
  d.Reads.push_back(a);
}

}  // namespace ini_detail

// A field entry of a descriptor table: ConfigField<&TRecord::Member>("Name", attributes...).
template <auto Member, class... TAttributes>
TKVXIniFieldDesc ConfigField(std::string AName, const TAttributes&... AAttributes) {
  using Tr = ini_detail::TMemberTraits<decltype(Member)>;
  using T = typename Tr::Type;
  TKVXIniFieldDesc d;
  d.Name = std::move(AName);
  d.Kind = ini_detail::KindOf<T>();
  if constexpr (ini_detail::TIsBounded<T>::value) {
    d.Min = T::Min;
    d.Max = T::Max;
  }
  d.Get = &ini_detail::GetField<Member>;
  d.Set = &ini_detail::SetField<Member>;
  (ini_detail::Apply(d, AAttributes), ...);
  return d;
}

// The descriptor of record type R: ConfigRecord<R>("TypeName", {fields...}, attributes...).
template <class R, class... TAttributes>
TKVXIniRecordDesc ConfigRecord(std::string ATypeName, std::vector<TKVXIniFieldDesc> AFields,
                               const TAttributes&... AAttributes) {
  TKVXIniRecordDesc d;
  d.TypeName = std::move(ATypeName);
  d.Fields = std::move(AFields);
  d.Reset = [](void* r) { *static_cast<R*>(r) = R{}; };
  (ini_detail::Apply(d, AAttributes), ...);
  return d;
}

}  // namespace kvx
