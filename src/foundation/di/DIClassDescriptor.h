#pragma once
// What the container knows of a class, declared once next to the class: its key, its class
// attributes, its constructors with their parameters and its injectable interface fields.
//
//   class TKVXFoo : public TKVXInterfacedObject, public virtual IKVXFoo {
//    public:
//     explicit TKVXFoo(const TKVXPtr<IKVXBar>& ABar);
//     KVX_DI_CLASS();
//    private:
//     TKVXPtr<IKVXBaz> FBaz;
//   };
//   KVX_DI_DESCRIBE(TKVXFoo, "KVXFooImpl",
//       .Constructor<IKVXBar>({"ABar"})
//       .Field<&TKVXFoo::FBaz>("FBaz").Optional())
//
// One generic engine (TDIComponentFactory) reads these tables. Any thread once built.

#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/di/DIFactoryTypes.h"
#include "foundation/logging/KVXLogSelf.h"

namespace kvx {

// Attributes a class may bear.
enum class TDIClassAttribute : uint8_t {
  IgnoreParentFields,  // only the class's own fields are injected
  NoOwner,             // created without owner
  ParentConstructor,   // constructors taken over from the parent are candidates too
};
using TDIClassAttributes = TDISet<TDIClassAttribute>;

struct TDIParamInfo {
  std::string Name;
  std::string TypeName;
  bool IsInterface = false;
  TKVXGuid IID;
  // True when AValue supports the parameter's interface.
  bool (*Accepts)(IKVXInterface* AValue) = nullptr;
};

// Creates the object from one resolved argument per parameter, each supporting its interface.
using TDIConstructorInvoker =
    TKVXPtr<IKVXInterface> (*)(const std::vector<TKVXPtr<IKVXInterface>>& AArgs);

struct TDIConstructorInfo {
  std::vector<TDIParamInfo> Params;
  bool Ignore = false;     // never a candidate
  bool Inject = false;     // the one chosen among several
  bool Inherited = false;  // taken over from the parent ("using Base::Base")
  TDIConstructorInvoker Invoke = nullptr;
};

struct TDIFieldInfo {
  std::string Name;
  std::string TypeName;
  TKVXGuid IID;
  bool Optional = false;  // a missing binding leaves it empty
  bool Lazy = false;      // never injected
  bool Ignore = false;    // never injected
  bool NoOwner = false;   // its component is resolved without owner
  bool Inject = false;    // marks the field
  bool HasContext = false;
  std::string Context;  // resolved under this name
  bool (*IsAssigned)(IKVXInterface* AObject) = nullptr;
  // Stores AValue as the field's interface (empty when it does not support it); false when it
  // does not.
  bool (*Assign)(IKVXInterface* AObject, IKVXInterface* AValue) = nullptr;

  // Marked fields are the ones the explicit strategy injects.
  bool Marked() const { return Optional || NoOwner || HasContext || Inject; }
};

class TDIClassInfo {
 public:
  std::string UnitName;
  std::string ClassName;
  const TDIClassInfo* Parent = nullptr;
  TDIClassAttributes Attributes;
  std::optional<TDIInjectionStrategy> Strategy;  // overrides the container's
  std::vector<TDIConstructorInfo> Constructors;  // in declaration order
  std::vector<TDIFieldInfo> Fields;              // declared by the class itself

  // "Unit.Class".
  std::string ClassKey() const { return UnitName + "." + ClassName; }
};

// The table of class C: C::DIClassInfo() unless specialised by KVX_DI_DESCRIBE_EXTERNAL.
template <class C>
struct TDIClassOf {
  static const TDIClassInfo& Get() { return C::DIClassInfo(); }
};

template <class C>
const TDIClassInfo* DITypeInfo() {
  return &TDIClassOf<C>::Get();
}

namespace didetail {

template <class P>
constexpr bool IsInterfaceParam =
    std::conjunction_v<std::is_base_of<IKVXInterface, P>, std::is_abstract<P>>;

// Never runs: the engine refuses non-interface parameters before invoking.
template <class P>
P NoValue() {
  throw EDIError("Constructor has parameter of unsupported (not interface) type");
}

template <class P>
auto Arg(const TKVXPtr<IKVXInterface>& AValue) {
  if constexpr (IsInterfaceParam<P>)
    return Supports<P>(AValue);
  else
    return NoValue<P>();
}

template <class C, class... Ps, size_t... Is>
TKVXPtr<IKVXInterface> Invoke(const std::vector<TKVXPtr<IKVXInterface>>& AArgs,
                              std::index_sequence<Is...>) {
  return TKVXPtr<IKVXInterface>(MakeKVX<C>(Arg<Ps>(AArgs[Is])...));
}

template <class C, class... Ps>
TKVXPtr<IKVXInterface> InvokeAll(const std::vector<TKVXPtr<IKVXInterface>>& AArgs) {
  return Invoke<C, Ps...>(AArgs, std::index_sequence_for<Ps...>());
}

template <class P>
TDIParamInfo Param(std::string AName) {
  TDIParamInfo p;
  p.Name = std::move(AName);
  p.TypeName = KVXClassName(typeid(P));
  if constexpr (IsInterfaceParam<P>) {
    p.IsInterface = true;
    p.IID = P::IID;
    p.Accepts = [](IKVXInterface* v) { return dynamic_cast<P*>(v) != nullptr; };
  }
  return p;
}

template <class M>
struct MemberTraits;
template <class D, class I>
struct MemberTraits<TKVXPtr<I> D::*> {
  using Owner = D;
  using Intf = I;
};

// Reads and writes one interface field through its member pointer.
template <auto Member>
struct FieldAccess {
  using Owner = typename MemberTraits<decltype(Member)>::Owner;
  using Intf = typename MemberTraits<decltype(Member)>::Intf;
  static bool IsAssigned(IKVXInterface* AObject) {
    Owner* d = dynamic_cast<Owner*>(AObject);
    return d && bool(d->*Member);
  }
  static bool Assign(IKVXInterface* AObject, IKVXInterface* AValue) {
    Owner* d = dynamic_cast<Owner*>(AObject);
    if (!d) return false;
    TKVXPtr<Intf> v = Supports<Intf>(AValue);
    d->*Member = v;
    return bool(v) || !AValue;
  }
};

}  // namespace didetail

// Builds the table of class C; attribute calls after Constructor or Field apply to that member.
template <class C>
class TDIClassBuilder {
 public:
  explicit TDIClassBuilder(std::string AUnitName) {
    FInfo.UnitName = std::move(AUnitName);
    FInfo.ClassName = KVXClassName(typeid(C));
  }

  template <class P>
  TDIClassBuilder& Parent() {
    static_assert(std::is_base_of_v<P, C>, "the parent must be a base class");
    FInfo.Parent = DITypeInfo<P>();
    return *this;
  }
  TDIClassBuilder& IgnoreParentFields() { return Attr(TDIClassAttribute::IgnoreParentFields); }
  TDIClassBuilder& NoOwnerClass() { return Attr(TDIClassAttribute::NoOwner); }
  TDIClassBuilder& ParentConstructor() { return Attr(TDIClassAttribute::ParentConstructor); }
  TDIClassBuilder& ImplicitInjection() {
    FInfo.Strategy = TDIInjectionStrategy::Implicit;
    return *this;
  }
  TDIClassBuilder& ExplicitInjection() {
    FInfo.Strategy = TDIInjectionStrategy::Explicit;
    return *this;
  }

  // A constructor of C taking Ps in this order.
  template <class... Ps>
  TDIClassBuilder& Constructor(std::vector<std::string> ANames = {}) {
    // Objects are made with new and counted, so only the constructor must be reachable.
    static_assert(
        requires {
          new C(std::declval<
                std::conditional_t<didetail::IsInterfaceParam<Ps>, TKVXPtr<Ps>, Ps>>()...);
        },
        "C has no such constructor");
    TDIConstructorInfo ctor;
    ctor.Params = {didetail::Param<Ps>(std::string())...};
    for (size_t i = 0; i < ctor.Params.size(); ++i)
      ctor.Params[i].Name = i < ANames.size() ? ANames[i] : "AParam" + std::to_string(i + 1);
    ctor.Invoke = &didetail::InvokeAll<C, Ps...>;
    FInfo.Constructors.push_back(std::move(ctor));
    FLast = TLast::LastCtor;
    return *this;
  }
  // A constructor C takes over from its parent.
  template <class... Ps>
  TDIClassBuilder& InheritedConstructor(std::vector<std::string> ANames = {}) {
    Constructor<Ps...>(std::move(ANames));
    FInfo.Constructors.back().Inherited = true;
    return *this;
  }

  // An interface field of C (or of a base of C): Field<&TKVXFoo::FBar>("FBar").
  template <auto Member>
  TDIClassBuilder& Field(std::string AName) {
    using Access = didetail::FieldAccess<Member>;
    static_assert(std::is_base_of_v<typename Access::Owner, C>,
                  "the field must belong to the class");
    TDIFieldInfo f;
    f.Name = std::move(AName);
    f.TypeName = KVXClassName(typeid(typename Access::Intf));
    f.IID = Access::Intf::IID;
    f.IsAssigned = &Access::IsAssigned;
    f.Assign = &Access::Assign;
    FInfo.Fields.push_back(std::move(f));
    FLast = TLast::LastField;
    return *this;
  }

  // Attributes of the last constructor or field.
  TDIClassBuilder& Ignore() {
    if (FLast == TLast::LastCtor) FInfo.Constructors.back().Ignore = true;
    if (FLast == TLast::LastField) FInfo.Fields.back().Ignore = true;
    return *this;
  }
  TDIClassBuilder& Inject() {
    if (FLast == TLast::LastCtor) FInfo.Constructors.back().Inject = true;
    if (FLast == TLast::LastField) FInfo.Fields.back().Inject = true;
    return *this;
  }
  TDIClassBuilder& Optional() {
    return FieldAttr([](TDIFieldInfo& f) { f.Optional = true; });
  }
  TDIClassBuilder& Lazy() {
    return FieldAttr([](TDIFieldInfo& f) { f.Lazy = true; });
  }
  TDIClassBuilder& NoOwner() {
    return FieldAttr([](TDIFieldInfo& f) { f.NoOwner = true; });
  }
  TDIClassBuilder& Context(std::string AName) {
    return FieldAttr([&](TDIFieldInfo& f) {
      f.HasContext = true;
      f.Context = AName;
    });
  }

  TDIClassInfo Build() { return std::move(FInfo); }

 private:
  TDIClassBuilder& Attr(TDIClassAttribute A) {
    FInfo.Attributes.Include(A);
    return *this;
  }
  template <class F>
  TDIClassBuilder& FieldAttr(F&& AApply) {
    if (FLast == TLast::LastField) AApply(FInfo.Fields.back());
    return *this;
  }

  enum class TLast { LastNone, LastCtor, LastField };
  TLast FLast = TLast::LastNone;
  TDIClassInfo FInfo;
};

}  // namespace kvx

// Declares the class's table inside the class.
#define KVX_DI_CLASS() static const ::kvx::TDIClassInfo& DIClassInfo()

// Defines the class's table next to the class; the rest are TDIClassBuilder calls.
#define KVX_DI_DESCRIBE(Class, UnitName, ...)                        \
  inline const ::kvx::TDIClassInfo& Class::DIClassInfo() {           \
    static const ::kvx::TDIClassInfo info =                          \
        ::kvx::TDIClassBuilder<Class>(UnitName) __VA_ARGS__.Build(); \
    return info;                                                     \
  }

// The same for a class whose declaration cannot carry KVX_DI_CLASS (public members only); at
// namespace kvx scope.
#define KVX_DI_DESCRIBE_EXTERNAL(Class, UnitName, ...)                                       \
  template <>                                                                                \
  struct TDIClassOf<Class> {                                                                 \
    static const TDIClassInfo& Get() {                                                       \
      static const TDIClassInfo info = TDIClassBuilder<Class>(UnitName) __VA_ARGS__.Build(); \
      return info;                                                                           \
    }                                                                                        \
  }
