#pragma once
// Remotable interfaces. Each one declares, next to itself and once, a descriptor table: identity,
// parent, operations in slot order with their parameters' names and wire kinds. One generic
// engine reads the tables to serialize calls, to make proxies and to run operations on objects.
// Tables are built at their first use (start-up registration) and only read afterwards; any
// thread.
//
//   KVX_REMOTABLE(IKVXFoo, IKVXInterface,
//                 (Start, (AName, ACount), (wkUnicodeString, wkInt32)),
//                 (Stop, (), ()));
//
// inside namespace kvx, after the interface. Operations are procedures whose parameters are
// scalars by value, strings and interfaces (TKVXPtr) by const reference; each parameter's wire
// kind must fit its C++ type. A function, a writable reference parameter or a kind that does not
// fit does not compile. A derived interface names its remotable parent; its slots follow the
// parent's.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <boost/preprocessor/control/iif.hpp>
#include <boost/preprocessor/facilities/is_empty.hpp>
#include <boost/preprocessor/logical/not.hpp>
#include <boost/preprocessor/punctuation/remove_parens.hpp>
#include <boost/preprocessor/seq/enum.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>
#include <boost/preprocessor/seq/transform.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/tuple/elem.hpp>
#include <boost/preprocessor/tuple/to_seq.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/remote/KVXVarnel_InvokeRegistry.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

// An object does not implement the interface a call is made through.
KVX_DECLARE_EXCEPTION(EKVXIntfCastError, EKVXException);
// A received call that cannot be read; the text gives the failure's code.
KVX_DECLARE_EXCEPTION(EKVXRemoteCallError, EKVXException);

// How one argument travels (little-endian): 1 byte (wkInt8, wkUInt8, wkBoolean, wkEnum),
// 2 bytes (wkInt16, wkUInt16, and the character codes wkChar, wkWideChar), 4 bytes (wkInt32,
// wkUInt32), a float kind byte then 4 or 8 bytes (wkSingle 0, wkDouble 1, wkComp 3, wkCurrency
// 4), 8 bytes (wkInt64), a 4-byte length then bytes (wkAnsiString) or UTF-16LE units
// (wkUnicodeString), a 4-byte length then an interface blob (wkInterface).
enum class TKVXWireKind : uint8_t {
  wkInt8,
  wkUInt8,
  wkBoolean,
  wkEnum,
  wkInt16,
  wkUInt16,
  wkInt32,
  wkUInt32,
  wkChar,
  wkWideChar,
  wkSingle,
  wkDouble,
  wkComp,
  wkCurrency,
  wkInt64,
  wkAnsiString,
  wkUnicodeString,
  wkInterface,
  wkExtended,  // extended precision: refused on the wire
  wkOther      // short strings, sets, records, ...: no remote form
};

// Float kinds of the wire that have no C++ scalar of their own: a 64-bit integer held as a
// float (written as the integer), and a fixed-point currency scaled by 10000.
struct TKVXComp {
  int64_t Value = 0;
  friend bool operator==(TKVXComp, TKVXComp) = default;
};
struct TKVXCurrency {
  int64_t Scaled = 0;  // the amount times 10000
  friend bool operator==(TKVXCurrency, TKVXCurrency) = default;
};

enum class TKVXParamMode : uint8_t { pmValue, pmConst, pmVar, pmOut };

struct TKVXRemoteParamInfo {
  std::string Name;
  TKVXWireKind Kind = TKVXWireKind::wkOther;
  TKVXParamMode Mode = TKVXParamMode::pmConst;
  std::string TypeName;  // interfaces: the declared interface's name (the content factory key)
  TKVXGuid IID;          // interfaces: the declared interface
};

struct TKVXRemoteInterfaceInfo;
struct TKVXCallDescriptor;

struct TKVXRemoteMethodInfo {
  std::string Name;
  int32_t Slot = 0;  // 3 for the first operation of an interface derived from the root
  bool IsProcedure = true;
  std::vector<TKVXRemoteParamInfo> Params;
  const TKVXRemoteInterfaceInfo* Interface = nullptr;  // the declaring interface
  // Runs the operation on AObject with ACall's arguments; raises EKVXIntfCastError when AObject
  // does not implement the declaring interface.
  void (*Invoke)(IKVXInterface& AObject, TKVXCallDescriptor& ACall) = nullptr;
};

class TKVXRemoteCallSink;

// The table of one remotable interface, kept in the invoke registry.
struct TKVXRemoteInterfaceInfo : TKVXInvokeTypeInfo {
  const TKVXRemoteInterfaceInfo* Parent = nullptr;
  std::vector<TKVXRemoteMethodInfo> Methods;  // the parents' first, in slot order
  // The object as this interface, nullptr when it does not support it.
  TKVXPtr<IKVXInterface> (*Query)(IKVXInterface* AObject) = nullptr;
  // Proxy makers, set when the interface is registered (KVXRemoteInterfaceRegistration.h);
  // nullptr for a table that travels by content only.
  using TProxyMaker = TKVXPtr<IKVXInterface> (*)(const void* AConstruction);
  TProxyMaker MakeUnicastProxy = nullptr;
  TProxyMaker MakeMulticastProxy = nullptr;
};

// One argument as the sender holds it during the call (no copy): integers of every width,
// Booleans, enumerations, characters, comp and currency as int64_t; floats as double; strings
// as a view; interfaces as a pointer (nullptr for nil).
using TKVXRemoteArg = std::variant<int64_t, double, std::string_view, IKVXInterface*>;

// One argument as the receiver decoded it.
using TKVXRemoteValue =
    std::variant<std::monostate, int64_t, double, std::string, TKVXPtr<IKVXInterface>>;

// A received call: the operation and its arguments, and every interface argument read, held for
// the life of the call.
struct TKVXCallDescriptor {
  const TKVXRemoteMethodInfo* Method = nullptr;
  std::vector<TKVXRemoteValue> Args;
  TKVXPtr<IKVXInterfaceList> InterfaceList;
};

// What a generated proxy hands every call to.
class TKVXRemoteCallSink {
 public:
  virtual void HandleRemoteCall(const TKVXRemoteMethodInfo& AMethod,
                                std::span<const TKVXRemoteArg> AArgs) = 0;

 protected:
  ~TKVXRemoteCallSink() = default;
};

// The table of interface I (specialized by KVX_REMOTABLE); the root has no operations.
template <class I>
struct TKVXRemotable;

template <>
struct TKVXRemotable<IKVXInterface> {
  static TKVXRemoteInterfaceInfo& Info();
  template <class TBase>
  struct Proxy : public TBase {
    using TBase::TBase;
  };
};

// Fills I's table in its final place, from its parent's and its own operations; true.
bool FillRemoteInterfaceInfo(TKVXRemoteInterfaceInfo& AInfo, std::string AName,
                             const TKVXGuid& AIID, const TKVXRemoteInterfaceInfo& AParent,
                             TKVXPtr<IKVXInterface> (*AQuery)(IKVXInterface*),
                             std::vector<TKVXRemoteMethodInfo> AOwnMethods);

// The table registered for AIID, checked for remote use (EKVXException): "Invalid interface
// GUID" when none is registered, "No interface type" for another kind of table, "f %s.%s" for a
// function, "pov %s.%s p=%s" for a var or out parameter, "pk %s.%s p=%s" for a kind without a
// remote form.
const TKVXRemoteInterfaceInfo& ValidateRemotableInterface(const TKVXGuid& AIID);

namespace remote_detail {

template <class T>
struct IsPtr : std::false_type {};
template <class T>
struct IsPtr<TKVXPtr<T>> : std::true_type {
  using Interface = T;
};

// Whether kind K may carry the C++ type T (cv-ref removed).
template <class T, TKVXWireKind K>
constexpr bool Fits() {
  if constexpr (K == TKVXWireKind::wkInt8) return std::is_same_v<T, int8_t>;
  if constexpr (K == TKVXWireKind::wkUInt8) return std::is_same_v<T, uint8_t>;
  if constexpr (K == TKVXWireKind::wkBoolean) return std::is_same_v<T, bool>;
  if constexpr (K == TKVXWireKind::wkEnum) return std::is_enum_v<T> && sizeof(T) == 1;
  if constexpr (K == TKVXWireKind::wkInt16) return std::is_same_v<T, int16_t>;
  if constexpr (K == TKVXWireKind::wkUInt16) return std::is_same_v<T, uint16_t>;
  if constexpr (K == TKVXWireKind::wkInt32) return std::is_same_v<T, int32_t>;
  if constexpr (K == TKVXWireKind::wkUInt32) return std::is_same_v<T, uint32_t>;
  if constexpr (K == TKVXWireKind::wkChar) return std::is_same_v<T, char>;
  if constexpr (K == TKVXWireKind::wkWideChar) return std::is_same_v<T, char16_t>;
  if constexpr (K == TKVXWireKind::wkSingle) return std::is_same_v<T, float>;
  if constexpr (K == TKVXWireKind::wkDouble) return std::is_same_v<T, double>;
  if constexpr (K == TKVXWireKind::wkComp) return std::is_same_v<T, TKVXComp>;
  if constexpr (K == TKVXWireKind::wkCurrency) return std::is_same_v<T, TKVXCurrency>;
  if constexpr (K == TKVXWireKind::wkInt64) return std::is_same_v<T, int64_t>;
  if constexpr (K == TKVXWireKind::wkAnsiString || K == TKVXWireKind::wkUnicodeString)
    return std::is_same_v<T, std::string>;
  if constexpr (K == TKVXWireKind::wkInterface) return IsPtr<T>::value;
  return false;
}

// Scalars by value; strings and interfaces by const reference (a writable reference would be an
// out parameter, which one-way calls cannot have).
template <class A>
constexpr bool PassedRight() {
  using T = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<T, std::string> || IsPtr<T>::value)
    return std::is_same_v<A, const T&>;
  return std::is_same_v<A, T>;
}

// "(A, B, C)" -> {"A", "B", "C"}; "()" -> {}.
std::vector<std::string_view> SplitNames(std::string_view ATuple);
// The unqualified name of an interface type ("IKVXProperties").
std::string KVXRemoteTypeName(const std::type_info& AType);

template <class A>
TKVXRemoteParamInfo Param(std::string_view AName, TKVXWireKind AKind) {
  using T = std::remove_cvref_t<A>;
  TKVXRemoteParamInfo p;
  p.Name = AName;
  p.Kind = AKind;
  p.Mode = std::is_reference_v<A> ? TKVXParamMode::pmConst : TKVXParamMode::pmValue;
  if constexpr (IsPtr<T>::value) {
    using X = typename IsPtr<T>::Interface;
    p.IID = X::IID;
    p.TypeName = KVXRemoteTypeName(typeid(X));
  }
  return p;
}

template <class A>
TKVXRemoteArg ToArg(const A& AValue) {
  using T = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<T, std::string>)
    return std::string_view(AValue);
  else if constexpr (IsPtr<T>::value)
    return static_cast<IKVXInterface*>(AValue.get());
  else if constexpr (std::is_floating_point_v<T>)
    return double(AValue);
  else if constexpr (std::is_same_v<T, TKVXComp>)
    return AValue.Value;
  else if constexpr (std::is_same_v<T, TKVXCurrency>)
    return AValue.Scaled;
  else if constexpr (std::is_enum_v<T>)
    return int64_t(static_cast<std::underlying_type_t<T>>(AValue));
  else if constexpr (std::is_same_v<T, char>)
    return int64_t(static_cast<unsigned char>(AValue));  // the code, never sign-extended
  else
    return int64_t(AValue);
}

// The decoded value as the operation's parameter type (decoders store the kind the table says).
template <class A>
decltype(auto) FromValue(TKVXRemoteValue& AValue) {
  using T = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<T, std::string>) {
    return static_cast<const std::string&>(std::get<std::string>(AValue));
  } else if constexpr (IsPtr<T>::value) {
    auto* intf = std::get_if<TKVXPtr<IKVXInterface>>(&AValue);
    T typed = intf ? Supports<typename IsPtr<T>::Interface>(*intf) : T();
    if (!typed) throw EKVXIntfCastError("Interface not supported");
    return typed;
  } else if constexpr (std::is_floating_point_v<T>) {
    return T(std::get<double>(AValue));
  } else if constexpr (std::is_same_v<T, TKVXComp>) {
    return TKVXComp{std::get<int64_t>(AValue)};
  } else if constexpr (std::is_same_v<T, TKVXCurrency>) {
    return TKVXCurrency{std::get<int64_t>(AValue)};
  } else if constexpr (std::is_enum_v<T>) {
    return T(static_cast<std::underlying_type_t<T>>(std::get<int64_t>(AValue)));
  } else {
    return T(std::get<int64_t>(AValue));
  }
}

// Raises EKVXIntfCastError naming the object's class and the interface.
[[noreturn]] void RaiseCastError(IKVXInterface& AObject, const TKVXRemoteInterfaceInfo& AInfo);

template <class I, auto M, class... A, size_t... N>
void InvokeOn(I& AIntf, TKVXCallDescriptor& ACall, std::index_sequence<N...>) {
  (AIntf.*M)(FromValue<A>(ACall.Args[N])...);
}

template <class I, auto M, class... A>
void Invoke(IKVXInterface& AObject, TKVXCallDescriptor& ACall) {
  I* intf = dynamic_cast<I*>(&AObject);
  if (!intf) RaiseCastError(AObject, TKVXRemotable<I>::Info());
  InvokeOn<I, M, A...>(*intf, ACall, std::index_sequence_for<A...>());
}

template <class I, auto M, TKVXWireKind... K>
struct TMethod;
template <class I, class C, class R, class... A, R (C::*M)(A...), TKVXWireKind... K>
struct TMethod<I, M, K...> {
  static_assert(std::is_same_v<R, void>, "remote operations are procedures (one-way calls)");
  static_assert(sizeof...(A) == sizeof...(K), "one wire kind per parameter");
  static_assert((PassedRight<A>() && ...),
                "scalars by value, strings and interfaces by const reference");
  static_assert((Fits<std::remove_cvref_t<A>, K>() && ...), "a wire kind does not fit its type");

  static TKVXRemoteMethodInfo Make(std::string_view AName, std::string_view ANames) {
    const auto names = SplitNames(ANames);
    TKVXRemoteMethodInfo m;
    m.Name = AName;
    size_t i = 0;
    (m.Params.push_back(Param<A>(i < names.size() ? names[i++] : std::string_view(), K)), ...);
    m.Invoke = &Invoke<I, M, A...>;
    return m;
  }
};

template <class... A>
void Forward(TKVXRemoteCallSink& ASink, const TKVXRemoteMethodInfo& AMethod, const A&... AArgs) {
  const std::array<TKVXRemoteArg, sizeof...(A)> args = {ToArg(AArgs)...};
  ASink.HandleRemoteCall(AMethod, args);
}

}  // namespace remote_detail

// What KVX_REMOTABLE expands to, operation by operation: the override templates (declared before
// the table, defined after it), the table entries and the proxy's bases.
#define KVX_REMOTE_OVERRIDE_DECL_(r, I, i, op) \
  template <class M, class TBase>              \
  struct KVXRemoteOverride_##I##_##i;

#define KVX_REMOTE_OVERRIDE_(r, I, i, op)                                             \
  template <class TBase, class... A>                                                  \
  struct KVXRemoteOverride_##I##_##i<void (I::*)(A...), TBase>                        \
      : public virtual I, public virtual TKVXRemoteCallSink {                         \
    void BOOST_PP_TUPLE_ELEM(0, op)(A... AArgs) override {                            \
      ::kvx::remote_detail::Forward(*this, TKVXRemotable<I>::OwnMethod(i), AArgs...); \
    }                                                                                 \
  };

// The descriptor names kinds bare (wkInt32); the table takes them qualified.
#define KVX_REMOTE_KIND_(s, data, k) ::kvx::TKVXWireKind::k
#define KVX_REMOTE_KINDS_(kinds) \
  , BOOST_PP_SEQ_ENUM(BOOST_PP_SEQ_TRANSFORM(KVX_REMOTE_KIND_, _, BOOST_PP_TUPLE_TO_SEQ(kinds)))
#define KVX_REMOTE_NO_KINDS_(kinds)

#define KVX_REMOTE_METHOD_(r, I, i, op)                                             \
  ::kvx::remote_detail::TMethod<                                                    \
      I, &I::BOOST_PP_TUPLE_ELEM(0, op) BOOST_PP_IIF(                               \
             BOOST_PP_IS_EMPTY(BOOST_PP_REMOVE_PARENS(BOOST_PP_TUPLE_ELEM(2, op))), \
             KVX_REMOTE_NO_KINDS_, KVX_REMOTE_KINDS_)(BOOST_PP_TUPLE_ELEM(          \
             2, op))>::Make(BOOST_PP_STRINGIZE(BOOST_PP_TUPLE_ELEM(0, op)),         \
                                               BOOST_PP_STRINGIZE(BOOST_PP_TUPLE_ELEM(1, op))),

#define KVX_REMOTE_BASE_(r, I, i, op) \
  , public KVXRemoteOverride_##I##_##i<decltype(&I::BOOST_PP_TUPLE_ELEM(0, op)), TBase>

#define KVX_REMOTABLE(I, Parent, ...)                                                           \
  BOOST_PP_SEQ_FOR_EACH_I(KVX_REMOTE_OVERRIDE_DECL_, I, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))  \
  template <>                                                                                   \
  struct TKVXRemotable<I> {                                                                     \
    static TKVXRemoteInterfaceInfo& Info() {                                                    \
      static TKVXRemoteInterfaceInfo info;                                                      \
      static const bool filled = FillRemoteInterfaceInfo(                                       \
          info, #I, I::IID, TKVXRemotable<Parent>::Info(),                                      \
          [](IKVXInterface* AObject) { return TKVXPtr<IKVXInterface>(Supports<I>(AObject)); },  \
          {BOOST_PP_SEQ_FOR_EACH_I(KVX_REMOTE_METHOD_, I,                                       \
                                   BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))});                    \
      (void)filled;                                                                             \
      return info;                                                                              \
    }                                                                                           \
    static const TKVXRemoteMethodInfo& OwnMethod(size_t AIndex) {                               \
      static const size_t first = TKVXRemotable<Parent>::Info().Methods.size();                 \
      return Info().Methods[first + AIndex];                                                    \
    }                                                                                           \
    template <class TBase>                                                                      \
    struct Proxy                                                                                \
        : public TKVXRemotable<Parent>::template Proxy<TBase>,                                  \
          public virtual I                                                                      \
          BOOST_PP_SEQ_FOR_EACH_I(KVX_REMOTE_BASE_, I, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__)) { \
      using TBaseProxy = typename TKVXRemotable<Parent>::template Proxy<TBase>;                 \
      using TBaseProxy::TBaseProxy;                                                             \
    };                                                                                          \
  };                                                                                            \
  BOOST_PP_SEQ_FOR_EACH_I(KVX_REMOTE_OVERRIDE_, I, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))       \
  static_assert(true)

// An interface that only travels by content: its identity and name are registered, it has no
// operations that can be called remotely.
#define KVX_CONTENT_INTERFACE(I)                                                               \
  template <>                                                                                  \
  struct TKVXRemotable<I> {                                                                    \
    static TKVXRemoteInterfaceInfo& Info() {                                                   \
      static TKVXRemoteInterfaceInfo info;                                                     \
      static const bool filled = FillRemoteInterfaceInfo(                                      \
          info, #I, I::IID, TKVXRemotable<IKVXInterface>::Info(),                              \
          [](IKVXInterface* AObject) { return TKVXPtr<IKVXInterface>(Supports<I>(AObject)); }, \
          {});                                                                                 \
      (void)filled;                                                                            \
      return info;                                                                             \
    }                                                                                          \
  }

}  // namespace kvx
