#pragma once
// The SOAP records of the server's contracts and the one engine that writes and reads them.
// A record (TRemotable) holds its properties as TSoapValue fields, each with an assigned flag
// that its setter raises, and declares once, next to the type, a descriptor table: the XML name
// of each field, its namespace, whether it is optional, nillable, an attribute or the element's
// text, and the item name of arrays. Enumerations declare their value names once. Only assigned
// fields are written; reading takes elements by local name. Records are used by one thread.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/object/KVXEnumFlags.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

// A reply the engine cannot read: a missing, malformed or out-of-range value.
KVX_DECLARE_EXCEPTION(EKVXSoapReplyError, EKVXException);

enum class TSoapFlag : uint8_t {
  sfOpt = 1,        // minOccurs 0: written only when assigned
  sfNil = 2,        // nillable: an assigned empty record is written with xsi:nil
  sfRequired = 4,   // written even when unassigned
  sfAttribute = 8,  // an attribute of the record's element
  sfText = 16,      // the record element's own text
};
KVX_ENUM_FLAGS(TSoapFlag);
// The flags of most optional fields of the services.
constexpr TSoapFlag KOptNil = TSoapFlag::sfOpt | TSoapFlag::sfNil;

// The namespace of an element or attribute; the URIs of the server's own come from
// GetWebServiceNamespaces.
enum class TSoapNs : uint8_t { None, Service, Data, Type, Model, Wsse, Wsu };

// xsd:dateTime, held as milliseconds since 1970-01-01 UTC and always written in UTC.
struct TKVXSoapDateTime {
  int64_t UnixMs = 0;
  friend bool operator==(const TKVXSoapDateTime&, const TKVXSoapDateTime&) = default;
};
std::string FormatSoapDateTime(TKVXSoapDateTime AValue);
// Accepts a zone ("Z" or "+hh:mm") or none (taken as UTC) and fractions of seconds; raises
// EKVXSoapReplyError otherwise.
TKVXSoapDateTime ParseSoapDateTime(std::string_view AText);

template <class T>
class TSoapValue {
 public:
  const T& Get() const { return FValue; }
  T& Mutable() {
    FAssigned = true;
    return FValue;
  }
  void Set(T AValue) {
    FValue = std::move(AValue);
    FAssigned = true;
  }
  bool IsAssigned() const { return FAssigned; }

 private:
  T FValue{};
  bool FAssigned = false;
};

// An element of a reply, by local names. Valid while the reply being read lives.
class TKVXSoapNode {
 public:
  TKVXSoapNode() = default;
  explicit TKVXSoapNode(const void* ANode) : FNode(ANode) {}
  explicit operator bool() const { return FNode != nullptr; }
  std::string_view LocalName() const;
  std::string Text() const;
  bool IsNil() const;  // xsi:nil="true" or "1"
  // The first child element of that local name; an empty node when none.
  TKVXSoapNode Child(std::string_view ALocalName) const;
  std::vector<TKVXSoapNode> Children(std::string_view ALocalName) const;
  // An attribute by local name; false when absent.
  bool Attribute(std::string_view ALocalName, std::string& AValue) const;

 private:
  const void* FNode = nullptr;
};

// Builds the XML text of a request; prefixes are fixed per namespace (declared on the
// envelope). Text and attribute values are escaped.
class TKVXSoapWriter {
 public:
  void Open(std::string_view AName, TSoapNs ANs);
  // Attributes of the element just opened (before any content).
  void Attribute(std::string_view AName, TSoapNs ANs, std::string_view AValue);
  void Text(std::string_view AText);
  void Close(std::string_view AName, TSoapNs ANs);
  void Nil(std::string_view AName, TSoapNs ANs);
  void Raw(std::string_view AXml) { FOut.append(AXml); }
  std::string& Out() { return FOut; }
  static std::string_view Prefix(TSoapNs ANs);  // "" for TSoapNs::None

 private:
  void EndStartTag();
  std::string FOut;
  bool FInStartTag = false;
};

class TRemotable;

struct TSoapFieldDesc {
  const char* XmlName;
  TSoapNs Ns;
  TSoapFlag Flags;
  const char* ItemName;  // arrays: the items' element inside XmlName; nullptr: repeated XmlName
  bool (*IsAssigned)(const TRemotable&);
  void (*Write)(const TRemotable&, TKVXSoapWriter&, const TSoapFieldDesc&);
  // Reads the field from the record's element.
  void (*Read)(TRemotable&, const TKVXSoapNode&, const TSoapFieldDesc&);
};

struct TSoapRecordDesc {
  const char* XmlType;
  TSoapNs Ns;
  std::vector<TSoapFieldDesc> Fields;
};

// Base of every SOAP record; owns its nested records.
class TRemotable {
 public:
  virtual ~TRemotable() = default;
  virtual const TSoapRecordDesc& SoapDesc() const = 0;
};

// Writes ARecord's assigned fields (attributes first) as the content of the open element.
void WriteSoapRecordContent(const TRemotable& ARecord, TKVXSoapWriter& AWriter, bool AAttributes);
void WriteSoapRecord(const TRemotable& ARecord, std::string_view AName, TSoapNs ANs,
                     TKVXSoapWriter& AWriter);
void ReadSoapRecord(TRemotable& ARecord, const TKVXSoapNode& ANode);

// Enumerations: KVX_SOAP_ENUM(TDeviceTypeSoap, "ANDROID", "IOS", "IOS_VOIP") next to the type.
template <class E>
struct TSoapEnumNames;
#define KVX_SOAP_ENUM(Enum, ...)                             \
  template <>                                                \
  struct TSoapEnumNames<Enum> {                              \
    static std::span<const char* const> Names() {            \
      static constexpr const char* KNames[] = {__VA_ARGS__}; \
      return KNames;                                         \
    }                                                        \
  }

namespace soap_detail {

std::string FormatInt(int64_t AValue);
int64_t ParseInt(std::string_view AText, int64_t AMin, int64_t AMax);
bool ParseBool(std::string_view AText);
double ParseDouble(std::string_view AText);
std::string FormatDouble(double AValue);
int ParseEnum(std::string_view AText, std::span<const char* const> ANames);

template <class T>
struct TIsUniquePtr : std::false_type {};
template <class T>
struct TIsUniquePtr<std::unique_ptr<T>> : std::true_type {};
template <class T>
struct TIsVector : std::false_type {};
template <class T>
struct TIsVector<std::vector<T>> : std::true_type {};

}  // namespace soap_detail

// How one value is written into an element and read from it.
template <class T>
struct TSoapTraits {
  static void Write(TKVXSoapWriter& W, std::string_view AName, TSoapNs ANs, const T& AValue,
                    TSoapFlag AFlags) {
    using namespace soap_detail;
    if constexpr (TIsUniquePtr<T>::value) {
      if (!AValue) {
        if (HasFlag(AFlags, TSoapFlag::sfNil)) W.Nil(AName, ANs);
        return;
      }
      WriteSoapRecord(*AValue, AName, ANs, W);
    } else {
      W.Open(AName, ANs);
      W.Text(ToText(AValue));
      W.Close(AName, ANs);
    }
  }
  static std::string ToText(const T& AValue) {
    using namespace soap_detail;
    if constexpr (std::is_same_v<T, std::string>)
      return AValue;
    else if constexpr (std::is_same_v<T, bool>)
      return AValue ? "true" : "false";
    else if constexpr (std::is_enum_v<T>)
      return TSoapEnumNames<T>::Names()[size_t(AValue)];
    else if constexpr (std::is_integral_v<T>)
      return FormatInt(int64_t(AValue));
    else if constexpr (std::is_floating_point_v<T>)
      return FormatDouble(AValue);
    else if constexpr (std::is_same_v<T, TKVXSoapDateTime>)
      return FormatSoapDateTime(AValue);
    else
      static_assert(sizeof(T) == 0, "no SOAP form for this type");
  }
  static T FromText(std::string_view AText) {
    using namespace soap_detail;
    if constexpr (std::is_same_v<T, std::string>)
      return std::string(AText);
    else if constexpr (std::is_same_v<T, bool>)
      return ParseBool(AText);
    else if constexpr (std::is_enum_v<T>)
      return T(ParseEnum(AText, TSoapEnumNames<T>::Names()));
    else if constexpr (std::is_integral_v<T>)
      return T(ParseInt(AText, int64_t(std::numeric_limits<T>::min()),
                        int64_t(std::numeric_limits<T>::max())));
    else if constexpr (std::is_floating_point_v<T>)
      return T(ParseDouble(AText));
    else if constexpr (std::is_same_v<T, TKVXSoapDateTime>)
      return ParseSoapDateTime(AText);
    else
      static_assert(sizeof(T) == 0, "no SOAP form for this type");
  }
  static T Read(const TKVXSoapNode& ANode) {
    using namespace soap_detail;
    if constexpr (TIsUniquePtr<T>::value) {
      if (ANode.IsNil()) return nullptr;
      auto record = std::make_unique<typename T::element_type>();
      ReadSoapRecord(*record, ANode);
      return record;
    } else if constexpr (std::is_same_v<T, std::string>) {
      return ANode.Text();
    } else {
      return FromText(ANode.Text());
    }
  }
};

// Arrays: items inside a wrapper element (AItemName) or repeated elements (no item name).
template <class T>
struct TSoapTraits<std::vector<T>> {
  static void Write(TKVXSoapWriter& W, std::string_view AName, TSoapNs ANs,
                    const std::vector<T>& AValue, TSoapFlag AFlags, const char* AItemName) {
    if (AItemName) {
      W.Open(AName, ANs);
      for (const auto& item : AValue) TSoapTraits<T>::Write(W, AItemName, TSoapNs::None, item, {});
      W.Close(AName, ANs);
    } else {
      for (const auto& item : AValue) TSoapTraits<T>::Write(W, AName, ANs, item, AFlags);
    }
  }
  // AParent holds the elements; nil items of record arrays come back as nullptr.
  static std::vector<T> Read(const TKVXSoapNode& AParent, std::string_view AName,
                             const char* AItemName) {
    std::vector<T> items;
    if (AItemName) {
      const TKVXSoapNode wrapper = AParent.Child(AName);
      if (!wrapper) return items;
      for (const auto& n : wrapper.Children(AItemName)) items.push_back(TSoapTraits<T>::Read(n));
    } else {
      for (const auto& n : AParent.Children(AName)) items.push_back(TSoapTraits<T>::Read(n));
    }
    return items;
  }
};

// A descriptor entry for the field Member of record R.
template <auto Member>
struct TSoapFieldOf;
template <class R, class T, TSoapValue<T> R::*Member>
struct TSoapFieldOf<Member> {
  static const R& Rec(const TRemotable& A) { return static_cast<const R&>(A); }
  static bool IsAssigned(const TRemotable& A) { return (Rec(A).*Member).IsAssigned(); }
  static void Write(const TRemotable& A, TKVXSoapWriter& W, const TSoapFieldDesc& D) {
    const TSoapValue<T>& v = Rec(A).*Member;
    if constexpr (soap_detail::TIsVector<T>::value) {
      TSoapTraits<T>::Write(W, D.XmlName, D.Ns, v.Get(), D.Flags, D.ItemName);
    } else if constexpr (soap_detail::TIsUniquePtr<T>::value) {
      TSoapTraits<T>::Write(W, D.XmlName, D.Ns, v.Get(), D.Flags);
    } else if (HasFlag(D.Flags, TSoapFlag::sfAttribute)) {
      W.Attribute(D.XmlName, D.Ns, TSoapTraits<T>::ToText(v.Get()));
    } else if (HasFlag(D.Flags, TSoapFlag::sfText)) {
      W.Text(TSoapTraits<T>::ToText(v.Get()));
    } else {
      TSoapTraits<T>::Write(W, D.XmlName, D.Ns, v.Get(), D.Flags);
    }
  }
  static void Read(TRemotable& A, const TKVXSoapNode& ANode, const TSoapFieldDesc& D) {
    TSoapValue<T>& v = static_cast<R&>(A).*Member;
    if constexpr (soap_detail::TIsVector<T>::value) {
      if (D.ItemName ? bool(ANode.Child(D.XmlName)) : !ANode.Children(D.XmlName).empty())
        v.Set(TSoapTraits<T>::Read(ANode, D.XmlName, D.ItemName));
    } else if constexpr (soap_detail::TIsUniquePtr<T>::value) {
      // A nil element gives an assigned empty pointer.
      if (const TKVXSoapNode child = ANode.Child(D.XmlName)) v.Set(TSoapTraits<T>::Read(child));
    } else if (HasFlag(D.Flags, TSoapFlag::sfAttribute)) {
      std::string text;
      if (ANode.Attribute(D.XmlName, text)) v.Set(TSoapTraits<T>::FromText(text));
    } else if (HasFlag(D.Flags, TSoapFlag::sfText)) {
      v.Set(TSoapTraits<T>::FromText(ANode.Text()));
    } else if (const TKVXSoapNode child = ANode.Child(D.XmlName)) {
      // A nil element leaves a value unassigned.
      if (!child.IsNil()) v.Set(TSoapTraits<T>::Read(child));
    }
  }
};

template <auto Member>
TSoapFieldDesc SoapField(const char* AXmlName, TSoapFlag AFlags = TSoapFlag::sfOpt,
                         TSoapNs ANs = TSoapNs::None, const char* AItemName = nullptr) {
  using F = TSoapFieldOf<Member>;
  return {AXmlName, ANs, AFlags, AItemName, &F::IsAssigned, &F::Write, &F::Read};
}

}  // namespace kvx
