/*
 * Implements the property bag: names map to variants in a thread-safe dictionary, and a helper
 * wraps a bag for chained puts. Serialization writes a little-endian entry count, then each name
 * and the text of its value as length-prefixed strings, all read under one hold of the
 * dictionary's read lock. Unserialization parses the whole input into a local list first, then
 * stores every entry as a String value under one write hold, so malformed input throws before the
 * bag changes. Clone runs the same pair with the code-page conversion off, so the copy keeps UTF-8
 * text.
 */
#include "foundation/containers/KVXPropertiesImpl.h"

#include <cstring>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "foundation/containers/AnsiStringStream.h"
#include "foundation/reports/KVXRtlErrors.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {
namespace {

// Maps the variant's alternative index to a name for conversion errors; any index above 7 reports
// "Unknown".
const char* VariantTypeName(const TKVXVariant& v) {
  switch (v.index()) {
    case 0:
      return "Empty";
    case 1:
      return "Null";
    case 2:
      return "Boolean";
    case 3:
      return "Int64";
    case 4:
      return "Double";
    case 5:
      return "String";
    case 6:
      return "Array Byte";
    case 7:
      return "Date";
    default:
      return "Unknown";
  }
}

// Writes the bytes low to high whatever the host byte order: 300 gives 2C 01 00 00, and -1 gives
// FF FF FF FF.
void WriteInt32(TAnsiStringStream& s, int32_t v) {
  const uint32_t u = uint32_t(v);
  const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  s.Write(b, 4);
}

// Refusing sizes past INT32_MAX keeps the length prefix from wrapping to a negative value.
void WriteText(TAnsiStringStream& s, const std::string& text) {
  if (text.size() > size_t(INT32_MAX)) throw EKVXException("Property too long");
  WriteInt32(s, int32_t(text.size()));
  s.WriteString(text);
}

// Inverse of WriteInt32: bytes 2C 01 00 00 rebuild 300.
int32_t ReadInt32(TAnsiStringStream& s) {
  uint8_t b[4];
  s.ReadBuffer(b, 4);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                 uint32_t(b[3]) << 24);
}

std::string ReadText(TAnsiStringStream& s) {
  const int32_t length = ReadInt32(s);
  // The prefix is checked against the bytes left before reading, so a negative or oversized length
  // in truncated input raises a read error instead of reading past the end.
  if (length < 0 || length > s.Size() - s.Position()) throw EKVXStreamReadError(SReadError);
  return s.ReadString(length);
}

// Bytes up to 32 (spaces and control characters) count as blank.
bool IsBlankName(const std::string& name) {
  // Bytes are compared unsigned, so UTF-8 lead and continuation bytes (0x80 and up) count as
  // visible; an empty name is blank.
  for (unsigned char c : name)
    if (c > 32) return false;
  return true;
}

}  // namespace

// Empty yields "", Booleans "True"/"False", numbers fmt's shortest decimal form, bytes one char
// per byte, and dates whole seconds; Null and interface values throw a type-cast error naming
// their kind, which makes Serialize and Clone throw on them.
std::string VariantToText(const TKVXVariant& AValue) {
  struct TVisitor {
    const TKVXVariant& Value;
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(TKVXNull) const { return Fail(); }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(int64_t i) const { return fmt::format("{}", i); }
    std::string operator()(double d) const { return fmt::format("{}", d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const TKVXBytes& b) const { return std::string(b.begin(), b.end()); }
    std::string operator()(const TKVXDateTime& t) const {
      // Flooring drops the fraction, so 12:00:00.9 prints as 12:00:00.
      return fmt::format("{:%Y-%m-%d %H:%M:%S}", std::chrono::floor<std::chrono::seconds>(t.Value));
    }
    std::string operator()(const TKVXPtr<IKVXInterface>&) const { return Fail(); }
    // Declared to return a string only so the visitor branches can return its call; it always
    // throws.
    std::string Fail() const {
      throw EKVXVariantTypeCast(
          EKVXException::CreateFmt(SVarTypeCouldNotConvert, VariantTypeName(Value), "String"));
    }
  };
  return std::visit(TVisitor{AValue}, AValue);
}

TKVXPropertiesHelper TKVXPropertiesHelper::Create(TKVXPtr<IKVXProperties> AProperties) {
  KVX_ASSERT(AProperties, "p");
  return TKVXPropertiesHelper(std::move(AProperties));
}

// Returns itself so puts chain: NewProperties().Put("a", 1).Put("b", true).
TKVXPropertiesHelper& TKVXPropertiesHelper::Put(const std::string& AName,
                                                const TKVXVariant& AValue) {
  FProperties->SetParam(AName, AValue);
  return *this;
}

TKVXPropertiesHelper NewProperties() {
  return TKVXPropertiesHelper::Create(MakeKVX<TKVXProperties>());
}

TKVXProperties::TKVXProperties()
    : FPropertiesMap(MakeKVX<TKVXThreadSafeDictionary<std::string, TKVXVariant>>(11)) {}

void TKVXProperties::Clear() { FPropertiesMap->Clear(); }

bool TKVXProperties::ContainsParam(const std::string& AName) {
  return FPropertiesMap->ContainsKey(AName);
}

TKVXVariant TKVXProperties::GetParam(const std::string& AName) {
  return FPropertiesMap->GetItem(AName);
}

TKVXVariant TKVXProperties::GetOptionalParam(const std::string& AName,
                                             const TKVXVariant& ADefault) {
  // The default is returned only when the name is absent; a present name yields its stored value
  // even when that value is Empty.
  if (!ContainsParam(AName)) return ADefault;
  return GetParam(AName);
}

void TKVXProperties::SetParam(const std::string& AName, const TKVXVariant& AValue) {
  // An existing name is overwritten rather than rejected.
  KVX_ASSERT_NOCODE(!IsBlankName(AName));
  FPropertiesMap->AddOrSetValue(AName, AValue);
}

// Order follows the unordered map's iteration, so it is unspecified.
std::vector<std::string> TKVXProperties::GetParams() { return FPropertiesMap->GetKeys(); }

std::string TKVXProperties::Serialize() { return SerializeAs(true); }

// AWire: names and texts in code page 1252 for other sites; without it (a clone, which stays in
// the program) the UTF-8 text as it is.
std::string TKVXProperties::SerializeAs(bool AWire) {
  // Bytes of the Windows-1252 form go on the wire; the clone path keeps the UTF-8 text unchanged.
  auto encode = [AWire](std::string text) { return AWire ? Utf8ToWindows1252(text) : text; };
  TAnsiStringStream stream;
  TKVXReadGuard guard(FPropertiesMap->GetLock());
  const auto& map = FPropertiesMap->GetDictionnary();
  // The count comes from the same locked state as the entries written after it.
  WriteInt32(stream, int32_t(map.size()));
  for (const auto& [name, value] : map) {
    WriteText(stream, encode(name));
    // Bytes are no text: they go as they are.
    WriteText(stream, std::holds_alternative<TKVXBytes>(value) ? VariantToText(value)
                                                               : encode(VariantToText(value)));
  }
  return stream.DataString();
}

void TKVXProperties::Unserialize(const std::string& From, int) { UnserializeAs(From, true); }

void TKVXProperties::UnserializeAs(const std::string& From, bool AWire) {
  KVX_ASSERT(!From.empty(), "se");
  TAnsiStringStream stream(From);
  // With 16 bytes left after the count, at most 2 entries fit, so a count of 3 is refused before
  // any allocation.
  const int32_t count = ReadInt32(stream);
  // Each entry takes at least its two length fields.
  if (count < 0 || count > (stream.Size() - stream.Position()) / 8)
    throw EKVXStreamReadError(SReadError);
  // Entries are collected here so a failure on a later entry throws before any earlier one reaches
  // the bag.
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    std::string name = ReadText(stream);
    if (IsBlankName(name)) throw EKVXException("Invalid property name");
    std::string value = ReadText(stream);
    // Blankness is checked on the raw bytes, before conversion to UTF-8.
    if (AWire) {
      name = Windows1252ToUtf8(name);
      value = Windows1252ToUtf8(value);
    }
    entries.emplace_back(std::move(name), std::move(value));
  }
  // Readers see none or all of the new entries; names already in the bag but absent from the input
  // keep their values.
  TKVXWriteGuard guard(FPropertiesMap->GetLock());
  for (auto& [name, value] : entries) SetParam(name, TKVXVariant(std::move(value)));
}

TKVXPtr<IKVXCloneable> TKVXProperties::Clone() {
  auto result = MakeKVX<TKVXProperties>();
  // Every value comes back as a String: Empty as "", 42 as "42", true as "True".
  result->UnserializeAs(SerializeAs(false), false);
  return result;
}

}  // namespace kvx
