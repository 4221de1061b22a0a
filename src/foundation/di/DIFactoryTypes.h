#pragma once
// Types of the dependency-injection container: scopes, strategies, flag sets, binding views,
// callables, the container's errors and the container and component interfaces. Any thread.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

class TDIClassInfo;
class IDIComponentProperties;

enum class TDIBindingScope : uint8_t { Transient, Singleton };
enum class TDIInjectionStrategy : uint8_t { Explicit, Implicit };
enum class TDIContextMode : uint8_t { Empty, Cloned, Shared };
enum class TDIContextType : uint8_t { Component, Named, Specific, Multi };
enum class TFactoryFieldFlag : uint8_t { Ignore, IgnoreParentFields, Optional, NoOwner };
enum class TResolveFlag : uint8_t {
  IgnoreTComponent,
  ExplicitConstructor,
  AllowParentConstructor,
  NoOwner
};
enum class TDIMethodFlag : uint8_t { Ignore, Inject };

// A set of enumeration values in one byte, bit n for the n-th value.
template <class E>
class TDISet {
 public:
  constexpr TDISet() = default;
  constexpr TDISet(std::initializer_list<E> AValues) {
    for (E e : AValues) FBits |= Bit(e);
  }
  constexpr bool Has(E AValue) const { return (FBits & Bit(AValue)) != 0; }
  constexpr TDISet& Include(E AValue) {
    FBits |= Bit(AValue);
    return *this;
  }
  constexpr TDISet operator+(TDISet AOther) const {
    TDISet r;
    r.FBits = uint8_t(FBits | AOther.FBits);
    return r;
  }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint8_t Bits() const { return FBits; }
  friend constexpr bool operator==(TDISet a, TDISet b) { return a.FBits == b.FBits; }

 private:
  static constexpr uint8_t Bit(E e) { return uint8_t(1u << unsigned(e)); }
  uint8_t FBits = 0;
};

using TFactoryFieldFlags = TDISet<TFactoryFieldFlag>;
using TResolveFlags = TDISet<TResolveFlag>;
using TDIMethodFlags = TDISet<TDIMethodFlag>;

// Makes a component instead of a constructor: takes the resolution name (empty when unnamed) and
// the owner.
using TDIFactoryFunction = std::function<TKVXPtr<IKVXInterface>(
    const std::string& AName, const TKVXPtr<IKVXInterface>& AOwner)>;
// Receives one line of an Inspect dump.
using TDIInspectCallBack = std::function<void(const std::string& ALine)>;

// Public view of one binding.
struct TDIBindInfo {
  TKVXGuid InterfaceGUID;
  const void* InterfaceType = nullptr;  // left empty
  const TDIClassInfo* SpecificTypeInfo = nullptr;
  std::string Context;
  const TDIClassInfo* ConcreteClassInfo = nullptr;
  TDIFactoryFunction Creator;
  TDIBindingScope Scope = TDIBindingScope::Transient;
};

KVX_DECLARE_EXCEPTION(EDIError, EKVXException);

// "ERROR: unknown injectable => interface #{...}", optionally followed by the name.
class EDIInjectableNotFoundException : public EDIError {
 public:
  using EDIError::EDIError;
  EDIInjectableNotFoundException(const EDIError& e) : EDIError(e) {}
  static EDIInjectableNotFoundException ForInterface(const TKVXGuid& AIID,
                                                     const std::string& AName = {});
};

// "ERROR: No suitable constructor found for class " and the class name, or a text of its own.
class EDIConstructorNotFoundException : public EDIError {
 public:
  using EDIError::EDIError;
  EDIConstructorNotFoundException(const EDIError& e) : EDIError(e) {}
  static EDIConstructorNotFoundException ForClass(const std::string& AClassName);
};

// "No data to construct key from (%s)": a key was needed from a missing class.
KVX_DECLARE_EXCEPTION(EDIComponentFactory, EKVXException);
// "FindConstructor needs type info".
KVX_DECLARE_EXCEPTION(EDIArgumentNilError, EKVXException);
// "Failed to convert parameter %s to type %s".
KVX_DECLARE_EXCEPTION(EDIConvertError, EKVXException);

// A component told when the container has filled its fields.
class IDIComponent : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F36C55AA-5A60-44F9-BFC5-0EA4FD9BC28D}");
  virtual void OnInjected() = 0;
};

class IDIBindInfoEnumerator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9FF6E3D2-05B1-48D8-B4B2-4D853BBB275F}");
  virtual bool MoveNext() = 0;
  // Every field empty past the end.
  virtual TDIBindInfo GetCurrent() = 0;
};

// The container. Bindings, factory functions, strategy and parent are set during start-up;
// Resolve may then run from any thread.
class IDIComponentFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3F1595CE-D6E8-4456-88A3-90D12D020697}");
  using TProps = TKVXPtr<IDIComponentProperties>;

  virtual TKVXPtr<IKVXInterface> Resolve(const TKVXGuid& aInterfaceID,
                                         const TKVXPtr<IKVXInterface>& aOwner) = 0;
  virtual TKVXPtr<IKVXInterface> Resolve(const TKVXGuid& aInterfaceID, const std::string& aName,
                                         const TKVXPtr<IKVXInterface>& aOwner) = 0;
  // The default binding of this container only; aTargetComponentType is not used.
  virtual bool ResolveBind(const TKVXGuid& aInterfaceID, const std::string& aName,
                           const TDIClassInfo* aTargetComponentType, TDIBindInfo& aInfo) = 0;
  virtual void Bind(const TKVXGuid& aInterfaceID, const TDIClassInfo* aComponentType,
                    TDIBindingScope aScope, const TProps& properties, int32_t aRangeMask) = 0;
  virtual void Bind(const std::string& aName, const TKVXGuid& aInterfaceID,
                    const TDIClassInfo* aComponentType, TDIBindingScope aScope,
                    const TProps& properties, int32_t aRangeMask) = 0;
  virtual void Bind(const TDIClassInfo* aTargetComponentType, const TKVXGuid& aInterfaceID,
                    const TDIClassInfo* aComponentType, TDIBindingScope aScope,
                    const TProps& properties, int32_t aRangeMask) = 0;
  virtual void Bind(const TDIClassInfo* aTargetComponentType, const std::string& aName,
                    const TKVXGuid& aInterfaceID, const TDIClassInfo* aComponentType,
                    TDIBindingScope aScope, const TProps& properties, int32_t aRangeMask) = 0;
  virtual void BindSelf(TDIBindingScope aScope, int32_t aRangeMask) = 0;
  virtual void BindSelf(const std::string& aName, TDIBindingScope aScope, int32_t aRangeMask) = 0;
  // The first declaration for a class and name stays.
  virtual void DeclareFactoryFunction(const TDIClassInfo* aComponentType,
                                      const TDIFactoryFunction& aFactoryFunction) = 0;
  virtual void DeclareFactoryFunction(const std::string& aName, const TDIClassInfo* aComponentType,
                                      const TDIFactoryFunction& aFactoryFunction) = 0;
  // A new, empty container without parent, whatever the mode.
  virtual TKVXPtr<IDIComponentFactory> CreateNewFactoryContext(TDIContextMode aContextMode,
                                                               const std::string& aDisplayName) = 0;
  virtual void IgnoreParentFieldsOnInjection() = 0;
  virtual void SetFactoryStrategy(TDIInjectionStrategy aStrategy) = 0;
  virtual TDIInjectionStrategy GetFactoryStrategy() = 0;
  virtual void SetParent(const TKVXPtr<IDIComponentFactory>& aFactory) = 0;
  virtual TKVXPtr<IDIComponentFactory> GetParent() = 0;
  // An empty callback writes the lines to standard output.
  virtual void Inspect(const TDIInspectCallBack& aCallBack) = 0;
  virtual TKVXPtr<IDIBindInfoEnumerator> GetEnumerator() = 0;
  // Empties singletons, bindings and factory functions; specific bindings stay.
  virtual void Clear() = 0;
};

}  // namespace kvx
