#pragma once
// The contract of the REST data objects, free of any JSON: IJX2 (deep cloning), the three
// containers their fields hold, and KVX_JX2_INTERFACE, which declares a data object's interface
// from its field list. Lower layers (the token store) name data objects through these alone; the
// classes, their descriptor tables and the JSON reader and writer live in rest/json/ (see
// KVXJX2Object.h for a worked example). No lock: an object is filled by one thread, then read.

#include <string>

#include "foundation/object/KVXCloneable.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/object/KVXValue.h"

namespace kvx {

class IJX2 : public virtual IKVXCloneable {
 public:
  // Clone() (IKVXCloneable) answers the same as CloneSelf.
  // Copies every field into ATarget, an object of this class or of one derived from it, deeply:
  // new lists and dictionaries with copied items, nested objects cloned, nil kept nil. Another
  // target raises EKVXInvalidCast.
  virtual void CloneTo(const TKVXPtr<IJX2>& ATarget) = 0;
  // A new object of the same class with a deep copy of every field.
  virtual TKVXPtr<IJX2> CloneSelf() = 0;
};

// A deep copy seen through the source's own interface; nil for nil.
template <class I>
TKVXPtr<I> JX2Clone(const TKVXPtr<I>& AObject) {
  return AObject ? Supports<I>(AObject->CloneSelf()) : TKVXPtr<I>();
}

// The containers keep insertion order. Index errors raise EKVXListError "List index out of
// bounds (%d)". References returned stay valid until the container changes.
class IJX2ValueList : public virtual IKVXCloneable {
 public:
  virtual int GetCount() = 0;
  virtual const TValue& Get(int AIndex) = 0;
  virtual void Put(int AIndex, const TValue& AValue) = 0;
  virtual int Add(const TValue& AValue) = 0;  // the new item's index
  virtual void Delete(int AIndex) = 0;
  virtual void Clear() = 0;
};

// Items are data objects of the field's item class (or nil when code put nil there).
class IJX2ObjList : public virtual IKVXCloneable {
 public:
  virtual int GetCount() = 0;
  virtual TKVXPtr<IJX2> Get(int AIndex) = 0;
  virtual void Put(int AIndex, const TKVXPtr<IJX2>& AItem) = 0;
  virtual int Add(const TKVXPtr<IJX2>& AItem) = 0;  // the new item's index
  virtual void Delete(int AIndex) = 0;
  virtual void Clear() = 0;

  template <class I>
  TKVXPtr<I> GetAs(int AIndex) {
    return Supports<I>(Get(AIndex));
  }
};

// Text keys to scalars, in the order the keys were first added.
class IJX2StrValueDic : public virtual IKVXCloneable {
 public:
  virtual int GetCount() = 0;
  virtual bool ContainsKey(const std::string& AKey) = 0;
  virtual bool TryGetValue(const std::string& AKey, TValue& AValue) = 0;
  // Empty when the key is absent.
  virtual TValue GetValue(const std::string& AKey) = 0;
  // A key already present keeps its place and takes the new value.
  virtual void AddOrSetValue(const std::string& AKey, const TValue& AValue) = 0;
  virtual bool Remove(const std::string& AKey) = 0;
  virtual void Clear() = 0;
  // The entries in order.
  virtual const std::string& GetKey(int AIndex) = 0;
  virtual const TValue& GetItem(int AIndex) = 0;
};

}  // namespace kvx

// The field list of a data object is one macro taking a callback F, one F line per field in the
// order of the JSON members: F(Kind, name[, ...]) with Kind one of
//   Scalar                        an optional value (TValue)
//   ValueList                     IJX2ValueList
//   ObjList, TItemClass           IJX2ObjList whose items reading creates as TItemClass
//   ValueDic                      IJX2StrValueDic
//   Object, IInterface, TClass    a nested object held as IInterface, read as TClass
// name is the JSON member's exact name; the accessors are Set<name> then Get<name>.
#define KVX_JX2_NO_FIELDS(F)
#define KVX_JX2_TYPE_Scalar(...) ::kvx::TValue
#define KVX_JX2_TYPE_ValueList(...) ::kvx::TKVXPtr<::kvx::IJX2ValueList>
#define KVX_JX2_TYPE_ObjList(...) ::kvx::TKVXPtr<::kvx::IJX2ObjList>
#define KVX_JX2_TYPE_ValueDic(...) ::kvx::TKVXPtr<::kvx::IJX2StrValueDic>
#define KVX_JX2_TYPE_Object(Intf, ...) ::kvx::TKVXPtr<Intf>
#define KVX_JX2_FIELD_TYPE(Kind, ...) KVX_JX2_TYPE_##Kind(__VA_ARGS__)

#define KVX_JX2_INTERFACE_ACCESSORS(Kind, Name, ...)                                \
  virtual void Set##Name(const KVX_JX2_FIELD_TYPE(Kind, __VA_ARGS__) & AValue) = 0; \
  virtual KVX_JX2_FIELD_TYPE(Kind, __VA_ARGS__) Get##Name() = 0;

// The interface Intf (parent Parent: IJX2, IKVXJX2Response or another data object's interface)
// with a setter and a getter per field of Fields. Anything after Fields goes into the body first
// (an IID, operations of its own).
#define KVX_JX2_INTERFACE(Intf, Parent, Fields, ...) \
  class Intf : public virtual Parent {               \
   public:                                           \
    __VA_ARGS__                                      \
    Fields(KVX_JX2_INTERFACE_ACCESSORS)              \
  }
