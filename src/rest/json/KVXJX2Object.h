#pragma once
// The base of every REST data object and its descriptor table. Each data object declares its
// fields once, in one field-list macro; the interface, the class with its accessors and the table
// are made from that list, and one generic writer, reader and deep clone read the tables.
//
// A worked example, a meeting with a subject, its attendees and its creator:
/*
    // In the family's interface header (next to the other interfaces):
    #define KVX_JX2_FIELDS_MeetingDto(F)          \
      F(Scalar, subject)                          \
      F(ValueList, options)                       \
      F(ObjList, attendees, TMeetingUserDto)      \
      F(ValueDic, metadata)                       \
      F(Object, creator, IUserDto, TUserDto)
    KVX_JX2_INTERFACE(IMeetingDto, IKVXJX2Response, KVX_JX2_FIELDS_MeetingDto);

    // In the family's class header (IUserDto must be declared before):
    KVX_JX2_CLASS(TMeetingDto, TKVXJX2Response, IMeetingDto, KVX_JX2_FIELDS_MeetingDto);

    // In the family's one .cpp, with the tables of its other classes:
    KVX_JX2_DEFINE(TMeetingDto, KVX_JX2_FIELDS_MeetingDto)
*/
// This gives IMeetingDto with Setsubject, Getsubject, Setoptions, Getoptions ... Getcreator, and
// TMeetingDto with the fields Fsubject ... Fcreator, its two constructors (the plain one takes
// TJX2Plain) and its table: members "subject", "options", "attendees" (items read as
// TMeetingUserDto), "metadata" and "creator" (read as TUserDto), in this order, after the fields
// of the base class. Setters store (lists and objects by reference, shared with the caller),
// getters hand back; nothing else happens in them. A name beginning with "_" is never written or
// read, only cloned. Anything after the field list of KVX_JX2_INTERFACE or KVX_JX2_CLASS goes
// into the body (an IID, further members). Only KVX_JX2_DEFINE's .cpp needs the item and nested
// classes' headers; nothing here includes a JSON library.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/object/KVXJX2.h"
#include "foundation/object/KVXMemberPointer.h"

namespace kvx {

class TIJX2;
struct TJX2Table;

// Selects the plain constructor: the one reading and cloning use, which gives a response object
// no infos.
struct TJX2Plain {};

enum class TJX2Kind : uint8_t { Scalar, ValueList, ObjList, ValueDic, Object };

struct TJX2Field {
  std::string_view Name;  // the JSON member; "_" first: never written or read
  TJX2Kind Kind = TJX2Kind::Scalar;
  // The field inside an object of the table's class (or of a class derived from it): a TValue,
  // TKVXPtr<IJX2ValueList>, TKVXPtr<IJX2ObjList>, TKVXPtr<IJX2StrValueDic> or the nested
  // interface's pointer.
  void* (*Member)(TIJX2& AObject) = nullptr;
  // The item class (ObjList) or the nested class (Object), fetched at use so that tables may
  // name each other in any order.
  const TJX2Table& (*Class)() = nullptr;
  // Object fields: the nested object, and storing one (which must support the interface).
  IJX2* (*GetObject)(void* AMember) = nullptr;
  void (*SetObject)(void* AMember, IJX2* AObject) = nullptr;
};

struct TJX2Table {
  // ABase: the base class's table, whose fields come first; nullptr only for TIJX2's own.
  TJX2Table(std::string_view AClassName, const TJX2Table* ABase, TKVXPtr<TIJX2> (*ANew)(),
            std::initializer_list<TJX2Field> AFields);
  // The field named AName for reading; nullptr for none (and for "_" names).
  const TJX2Field* Find(std::string_view AName) const;
  // This table is ATable's or derives from it.
  bool IsA(const TJX2Table& ATable) const;

  std::string_view ClassName;
  const TJX2Table* Base;
  TKVXPtr<TIJX2> (*New)();        // a new object of the class, made with the plain constructor
  std::vector<TJX2Field> Fields;  // the base's fields, then the class's own, in order
  std::vector<uint16_t> ByName;   // indexes of the mapped fields sorted by name
};

// The base of every data object: a counted object implementing IJX2 through its table.
class TIJX2 : public TKVXInterfacedObject, public virtual IJX2 {
 public:
  TIJX2() = default;
  explicit TIJX2(TJX2Plain) {}
  static const TJX2Table& JX2Table();
  virtual const TJX2Table& GetJX2Table() const;

  TKVXPtr<IKVXCloneable> Clone() override;
  void CloneTo(const TKVXPtr<IJX2>& ATarget) override;
  TKVXPtr<IJX2> CloneSelf() override;
};

namespace jx2_detail {

template <class T>
struct TNestedInterface {
  using Type = void;
};
template <class I>
struct TNestedInterface<TKVXPtr<I>> {
  using Type = I;
};

template <auto M>
void* MemberOf(TIJX2& AObject) {
  using TOwner = typename TKVXMemberPointer<decltype(M)>::Record;
  return &(static_cast<TOwner&>(AObject).*M);
}
template <class I>
IJX2* GetNested(void* AMember) {
  return static_cast<TKVXPtr<I>*>(AMember)->get();
}
template <class I>
void SetNested(void* AMember, IJX2* AObject) {
  *static_cast<TKVXPtr<I>*>(AMember) = TKVXPtr<I>(dynamic_cast<I*>(AObject));
}

}  // namespace jx2_detail

template <class C>
TKVXPtr<TIJX2> JX2New() {
  return TKVXPtr<TIJX2>::Adopt(new C(TJX2Plain{}));
}

// One table entry; the kind follows from the member's type. TClass: the item class of an object
// list, the class of a nested object.
template <auto M, class TClass = void>
TJX2Field JX2Field(std::string_view AName) {
  using TMember = typename TKVXMemberPointer<decltype(M)>::Type;
  using TNested = typename jx2_detail::TNestedInterface<TMember>::Type;
  TJX2Field f;
  f.Name = AName;
  f.Member = &jx2_detail::MemberOf<M>;
  if constexpr (std::is_same_v<TMember, TValue>) {
    f.Kind = TJX2Kind::Scalar;
  } else if constexpr (std::is_same_v<TNested, IJX2ValueList>) {
    f.Kind = TJX2Kind::ValueList;
  } else if constexpr (std::is_same_v<TNested, IJX2StrValueDic>) {
    f.Kind = TJX2Kind::ValueDic;
  } else if constexpr (std::is_same_v<TNested, IJX2ObjList>) {
    static_assert(std::is_base_of_v<TIJX2, TClass>, "an object list names its item class");
    f.Kind = TJX2Kind::ObjList;
    f.Class = &TClass::JX2Table;
  } else {
    static_assert(std::is_base_of_v<IJX2, TNested>, "a field is a TValue, a container or an IJX2");
    static_assert(std::is_base_of_v<TIJX2, TClass> && std::is_base_of_v<TNested, TClass>,
                  "a nested object names a class implementing its interface");
    f.Kind = TJX2Kind::Object;
    f.Class = &TClass::JX2Table;
    f.GetObject = &jx2_detail::GetNested<TNested>;
    f.SetObject = &jx2_detail::SetNested<TNested>;
  }
  return f;
}

}  // namespace kvx

#define KVX_JX2_CLASS_ACCESSORS(Kind, Name, ...)                                  \
  void Set##Name(const KVX_JX2_FIELD_TYPE(Kind, __VA_ARGS__) & AValue) override { \
    F##Name = AValue;                                                             \
  }                                                                               \
  KVX_JX2_FIELD_TYPE(Kind, __VA_ARGS__) Get##Name() override { return F##Name; }
#define KVX_JX2_CLASS_MEMBER(Kind, Name, ...) KVX_JX2_FIELD_TYPE(Kind, __VA_ARGS__) F##Name;

// The class Class (base Base: TIJX2, TKVXJX2Request, TKVXJX2Response or another data object's
// class) implementing Intf with a field and its accessors per entry of Fields.
#define KVX_JX2_CLASS(Class, Base, Intf, Fields, ...)         \
  class Class : public Base, public virtual Intf {            \
   public:                                                    \
    using TJX2Base = Base;                                    \
    Class() = default;                                        \
    explicit Class(::kvx::TJX2Plain APlain) : Base(APlain) {} \
    static const ::kvx::TJX2Table& JX2Table();                \
    const ::kvx::TJX2Table& GetJX2Table() const override;     \
    Fields(KVX_JX2_CLASS_ACCESSORS) __VA_ARGS__               \
                                                              \
        private : Fields(KVX_JX2_CLASS_MEMBER)                \
  }

#define KVX_JX2_ENTRY_Scalar(M, N) ::kvx::JX2Field<M>(N)
#define KVX_JX2_ENTRY_ValueList(M, N) ::kvx::JX2Field<M>(N)
#define KVX_JX2_ENTRY_ValueDic(M, N) ::kvx::JX2Field<M>(N)
#define KVX_JX2_ENTRY_ObjList(M, N, Item) ::kvx::JX2Field<M, Item>(N)
#define KVX_JX2_ENTRY_Object(M, N, Intf, Cls) ::kvx::JX2Field<M, Cls>(N)
#define KVX_JX2_TABLE_ENTRY(Kind, Name, ...) \
  KVX_JX2_ENTRY_##Kind(&R::F##Name, #Name __VA_OPT__(, ) __VA_ARGS__),

// The table of a class declared with KVX_JX2_CLASS; once, in the family's .cpp. A class template
// defines its table in its header with KVX_JX2_DEFINE_TEMPLATE(template <class TItem>,
// TShape<TItem>, Fields).
#define KVX_JX2_DEFINE_TEMPLATE(Head, Class, Fields)                                          \
  Head const ::kvx::TJX2Table& Class::JX2Table() {                                            \
    using R = Class;                                                                          \
    static const ::kvx::TJX2Table KTable(#Class, &R::TJX2Base::JX2Table(), &::kvx::JX2New<R>, \
                                         {Fields(KVX_JX2_TABLE_ENTRY)});                      \
    return KTable;                                                                            \
  }                                                                                           \
  Head const ::kvx::TJX2Table& Class::GetJX2Table() const { return JX2Table(); }
#define KVX_JX2_DEFINE(Class, Fields) KVX_JX2_DEFINE_TEMPLATE(, Class, Fields)
