#pragma once
// The generic reader and writer of config.ini records, driven by the records' descriptor tables.
// One thread at a time.

#include <string>
#include <string_view>

#include "config/ini/KVXIniConfig.h"
#include "config/ini/KVXIniParser.h"
#include "foundation/logging/KVXLogSelf.h"

namespace kvx {

enum class TKVXIniWriterFlag : uint32_t { wfAllFields = 1, wfLegacyLayout = 2 };
KVX_ENUM_FLAGS(TKVXIniWriterFlag);
using TKVXIniWriterFlags = TKVXIniWriterFlag;

struct TKVXIniReadContext {
  IKVXIniParser* User = nullptr;    // the user's file
  IKVXIniParser* Master = nullptr;  // the master file; its keys win; may be absent
  bool KeepMode = false;            // lay the file's values over the record instead of resetting
  TKVXProtocolVersion Version;
  TKVXLogSelf LogSelf;
};

// Reads one record from its section (or ASection when not empty). AMaster, when given, is told
// which fields took their value from the master file.
void ReadIniSection(const TKVXIniReadContext& ACtx, const TKVXIniRecordDesc& ADesc, void* ARecord,
                    std::string_view ASection, TKVXIniMasterValues* AMaster);

template <class R>
void ReadIniSection(const TKVXIniReadContext& ACtx, R& ARecord, std::string_view ASection = {},
                    TKVXIniMasterValues* AMaster = nullptr) {
  ReadIniSection(ACtx, R::Descriptor(), &ARecord, ASection, AMaster);
}

struct TKVXIniWriteContext {
  IKVXIniParser* Target = nullptr;
  TKVXIniWriterFlags Flags{};
  TKVXProtocolVersion Version;
  TKVXLogSelf LogSelf;
};

// Writes one record. Fields whose value is still the one AMaster recorded are left out.
void WriteIniSection(const TKVXIniWriteContext& ACtx, const TKVXIniRecordDesc& ADesc,
                     const void* ARecord, std::string_view ASection,
                     const TKVXIniMasterValues* AMaster);

template <class R>
void WriteIniSection(const TKVXIniWriteContext& ACtx, const R& ARecord,
                     std::string_view ASection = {}, const TKVXIniMasterValues* AMaster = nullptr) {
  WriteIniSection(ACtx, R::Descriptor(), &ARecord, ASection, AMaster);
}

// Sets the key's text from the value; a value without a type writes nothing.
void WriteIniValue(IKVXIniParser& AParser, const TKVXIniValue& AValue, std::string_view ASection,
                   std::string_view AKey);

// "Server.*" -> "Server"; a name without ".*" is returned as it is.
std::string IniSubSectionPrefix(const std::string& APattern);

}  // namespace kvx
