#pragma once
// Boxed values: single values passed around as interfaces (scene models, observer payloads, web
// service results). Immutable once made, so any thread may read them; every one is cloneable so
// it can cross from a worker thread to the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/object/KVXCloneable.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXBoolean : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F50}");
  virtual bool GetValue() = 0;
};
class IKVXInteger : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F51}");
  virtual int32_t GetValue() = 0;
};
class IKVXInt64 : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F52}");
  virtual int64_t GetValue() = 0;
};
class IKVXString : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F53}");
  virtual std::string GetValue() = 0;
};
class IKVXStringDynArray : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F54}");
  virtual const std::vector<std::string>& GetValue() = 0;
};

template <class Intf, class T>
class TKVXBoxedValue : public TKVXInterfacedObject,
                       public virtual Intf,
                       public virtual IKVXCloneable {
 public:
  explicit TKVXBoxedValue(T AValue) : FValue(std::move(AValue)) {}
  T GetValue() override { return FValue; }
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TKVXBoxedValue>(FValue); }

 private:
  const T FValue;
};

using TKVXBoolean = TKVXBoxedValue<IKVXBoolean, bool>;
using TKVXInteger = TKVXBoxedValue<IKVXInteger, int32_t>;
using TKVXString = TKVXBoxedValue<IKVXString, std::string>;

namespace boxed_detail {
// The two GetValue operations differ only in their result, so each comes through a base of
// its own.
class TInteger64As32 : public virtual IKVXInteger {
 public:
  int32_t GetValue() final { return int32_t(uint32_t(uint64_t(Value64()))); }

 protected:
  virtual int64_t Value64() const = 0;
};
class TInteger64 : public virtual IKVXInt64 {
 public:
  int64_t GetValue() final { return Value64(); }

 protected:
  virtual int64_t Value64() const = 0;
};
}  // namespace boxed_detail

// A 64-bit value that also answers IKVXInteger with its low 32 bits, for callers written for
// 32-bit identifiers.
class TKVXInt64 : public TKVXInterfacedObject,
                  public boxed_detail::TInteger64As32,
                  public boxed_detail::TInteger64,
                  public virtual IKVXCloneable {
 public:
  explicit TKVXInt64(int64_t AValue) : FValue(AValue) {}
  int64_t Value() const { return FValue; }
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TKVXInt64>(FValue); }

 protected:
  int64_t Value64() const override { return FValue; }

 private:
  const int64_t FValue;
};

class TKVXStringDynArray : public TKVXInterfacedObject,
                           public virtual IKVXStringDynArray,
                           public virtual IKVXCloneable {
 public:
  explicit TKVXStringDynArray(std::vector<std::string> AValue)
      : FValue(std::make_shared<const std::vector<std::string>>(std::move(AValue))) {}
  // The copy shares the strings.
  explicit TKVXStringDynArray(std::shared_ptr<const std::vector<std::string>> AShared)
      : FValue(std::move(AShared)) {}
  const std::vector<std::string>& GetValue() override { return *FValue; }
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TKVXStringDynArray>(FValue); }

 private:
  const std::shared_ptr<const std::vector<std::string>> FValue;
};

}  // namespace kvx
