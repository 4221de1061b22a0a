#pragma once
// The bag of named values. Names are case-sensitive byte strings, nothing trimmed. Any thread;
// each operation is atomic on its own.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXCloneable.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

// Unassigned (text "") and null (no text form) are two different values.
struct TKVXNull {
  friend bool operator==(TKVXNull, TKVXNull) { return true; }
};
struct TKVXDateTime {
  std::chrono::system_clock::time_point Value;
  friend bool operator==(const TKVXDateTime&, const TKVXDateTime&) = default;
};

using TKVXVariant = std::variant<std::monostate, TKVXNull, bool, int64_t, double, std::string,
                                 TKVXBytes, TKVXDateTime, TKVXPtr<IKVXInterface>>;

// A value of any kind; integers widen to 64 bits, texts are UTF-8.
inline TKVXVariant KVXVariant(int v) { return int64_t(v); }
inline TKVXVariant KVXVariant(int64_t v) { return v; }
inline TKVXVariant KVXVariant(bool v) { return v; }
inline TKVXVariant KVXVariant(double v) { return v; }
inline TKVXVariant KVXVariant(const char* v) { return std::string(v); }
inline TKVXVariant KVXVariant(std::string v) { return v; }

// The text form of a value as it travels: decimal integers, "True"/"False", texts as they are,
// bytes as they are, "" for unassigned; null and interfaces raise EKVXVariantTypeCast
// "Could not convert variant of type (%s) into type (%s)".
std::string VariantToText(const TKVXVariant& AValue);

class IKVXProperties : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0DB2123E-40F4-4FF7-AD5C-42C3D7D2D8B2}");
  virtual void Clear() = 0;
  virtual bool ContainsParam(const std::string& AName) = 0;
  // A copy of the value; an absent name raises EKVXListError "Item not found".
  virtual TKVXVariant GetParam(const std::string& AName) = 0;
  virtual TKVXVariant GetOptionalParam(const std::string& AName, const TKVXVariant& ADefault) = 0;
  // AName must not be empty or blank (assertion); stored exactly as given.
  virtual void SetParam(const std::string& AName, const TKVXVariant& AValue) = 0;
  virtual std::vector<std::string> GetParams() = 0;

  template <class T>
  void SetParam(const std::string& AName, const T& AValue) {
    SetParam(AName, KVXVariant(AValue));
  }
};

// Fills a bag in one expression: NewProperties().Put("a", 1).Put("b", "x").
class TKVXPropertiesHelper {
 public:
  // AProperties must be set (assertion "p").
  static TKVXPropertiesHelper Create(TKVXPtr<IKVXProperties> AProperties);

  TKVXPropertiesHelper& Put(const std::string& AName, const TKVXVariant& AValue);
  template <class T>
  TKVXPropertiesHelper& Put(const std::string& AName, const T& AValue) {
    return Put(AName, KVXVariant(AValue));
  }

  const TKVXPtr<IKVXProperties>& Properties() const { return FProperties; }
  operator TKVXPtr<IKVXProperties>() const { return FProperties; }

 private:
  explicit TKVXPropertiesHelper(TKVXPtr<IKVXProperties> p) : FProperties(std::move(p)) {}
  TKVXPtr<IKVXProperties> FProperties;
};

TKVXPropertiesHelper NewProperties();

}  // namespace kvx
