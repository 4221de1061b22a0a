#pragma once
// Converter functions named by the config.ini attributes, looked up by qualified name
// ("KVXIniConfig.ScreenSharing._.ConvertConfigMaxBitrateToInternal": unit, holder "_",
// function). A name that finds nothing leaves the value alone. Registration happens at start;
// lookups are thread-safe.

#include <functional>
#include <string>
#include <string_view>

#include "config/ini/KVXIniConfigAttributes.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

// Raised by a read function when the file's text cannot be turned into the value (its message
// names why, never the text). The reader warns, the field reads empty, and a secure text keeps
// the file's text so a save writes it again until a new value is set.
KVX_DECLARE_EXCEPTION(EKVXIniValueNotDecoded, EKVXException);

// A field function takes one value of the field's type and returns one.
using TKVXIniFieldFunction = std::function<TKVXIniValue(const TKVXIniValue&)>;
// A record function fills a whole record (of the type whose attribute names it).
using TKVXIniRecordFunction = std::function<void(void* ARecord)>;

void RegisterConfigFunction(std::string_view AQualifiedName, TKVXIniFieldFunction AFunction);
void RegisterConfigRecordFunction(std::string_view AQualifiedName, TKVXIniRecordFunction AFunction);

// Splits at the last '.', finds the holder, then the function; empty when either is missing.
TKVXIniFieldFunction FindConfigFunction(std::string_view AQualifiedName);
TKVXIniRecordFunction FindConfigRecordFunction(std::string_view AQualifiedName);

// The client's converters, registered under their qualified names.
int32_t ConvertConfigMaxBitrateToInternal(int32_t AValue);

// The account under which the config.ini proxy password is protected.
inline constexpr std::string_view IniProxyPasswordAccount = "VCC proxy password";

}  // namespace kvx
