#pragma once
// The property bag over a thread-safe dictionary. Serialized form, lengths 32-bit signed
// little-endian: Count, then Count times NameLength, Name, ValueLength, Value (the value's text).
// Names and texts travel in code page 1252, as peers on other platforms read them.

#include "foundation/containers/KVXProperties.h"
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/object/KVXSerializable.h"

namespace kvx {

class TKVXProperties : public TKVXInterfacedObject,
                       public virtual IKVXProperties,
                       public virtual IKVXSerializable,
                       public virtual IKVXCloneable {
 public:
  TKVXProperties();

  using IKVXProperties::SetParam;
  void Clear() override;
  bool ContainsParam(const std::string& AName) override;
  TKVXVariant GetParam(const std::string& AName) override;
  TKVXVariant GetOptionalParam(const std::string& AName, const TKVXVariant& ADefault) override;
  void SetParam(const std::string& AName, const TKVXVariant& AValue) override;
  std::vector<std::string> GetParams() override;

  // A consistent snapshot taken under the read lock.
  std::string Serialize() override;
  // From comes from other sites: it is read whole and checked first; malformed or truncated data
  // raises EKVXException and leaves the bag as it was. Then every entry is applied under one
  // write lock, as a text value. Position is ignored.
  void Unserialize(const std::string& From, int Position = 0) override;
  // A bag with the same names and every value as its text (in UTF-8: nothing is lost).
  TKVXPtr<IKVXCloneable> Clone() override;

 private:
  std::string SerializeAs(bool AWire);
  void UnserializeAs(const std::string& From, bool AWire);

  TKVXPtr<TKVXThreadSafeDictionary<std::string, TKVXVariant>> FPropertiesMap;
};

}  // namespace kvx
