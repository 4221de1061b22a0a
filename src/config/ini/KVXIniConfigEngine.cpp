/*
 * Reads and writes config.ini records generically by walking a record's descriptor table against
 * one or two parsed files. ReadIniSection resets the record unless it is laid over existing
 * values, runs the record's read converter, then settles each field in order: default or
 * subsection name, master key, else user key, integer range check, field read converter, store,
 * and note master origin by field index. WriteIniSection skips NoSave data, subsection names and
 * values unchanged from the master, applies the write converter, and drops keys that have no place
 * in a legacy layout.
 */
#include "config/ini/KVXIniConfigEngine.h"

#include "config/ini/KVXIniConfigFunctions.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

// Given to a read converter in place of monostate, so a converter always receives a typed value.
TKVXIniValue ZeroValue(TKVXIniFieldKind AKind) {
  switch (AKind) {
    case TKVXIniFieldKind::Boolean:
      return false;
    case TKVXIniFieldKind::Integer:
      return int32_t(0);
    case TKVXIniFieldKind::Real:
      return 0.0;
    case TKVXIniFieldKind::Text:
      return std::string();
    case TKVXIniFieldKind::SecureText:
      return TKVXIniSecureText();
  }
  return {};
}

// Called only after KeyExists succeeded for the same section and key, so GetKey is dereferenced
// without a test.
TKVXIniValue ReadValue(IKVXIniParser& AParser, TKVXIniFieldKind AKind, std::string_view ASection,
                       std::string_view AKey) {
  const IKVXIniParser::TItemKey* key = AParser.GetKey(ASection, AKey);
  switch (AKind) {
    case TKVXIniFieldKind::Boolean:
      return key->AsBoolean();
    case TKVXIniFieldKind::Integer:
      return key->AsInteger();
    case TKVXIniFieldKind::Real:
      return key->AsFloat();
    case TKVXIniFieldKind::Text:
      return key->Value;
    case TKVXIniFieldKind::SecureText:
      return TKVXIniSecureText::FromString(key->Value);
  }
  return {};
}

// Text after the last '.' or '\\'; a name with neither is returned whole.
std::string SubSectionName(std::string_view ASection) {
  const size_t sep = ASection.find_last_of(".\\");
  return std::string(sep == std::string_view::npos ? ASection : ASection.substr(sep + 1));
}

// Where the field lives in a file of this version: the first matching version attribute names
// section and key; the bool is false when no attribute matches.
bool VersionedPlace(const TKVXIniFieldDesc& AField, const TKVXProtocolVersion& AVersion,
                    std::string& ASection, std::string& AKey) {
  // The first match wins, so declaration order matters: for FullScreen, the "< 17.1.0" rule must
  // come before "= 17.1.0".
  for (const auto& v : AField.Versions) {
    if (v.Matches(AVersion)) {
      ASection = v.FSection;
      AKey = v.FKey.empty() ? AField.Name : v.FKey;
      return true;
    }
  }
  return false;
}

// The explicit name wins over the Section attribute; on false the error is logged and the caller
// skips the whole record.
bool SectionName(const TKVXIniRecordDesc& ADesc, std::string_view AExplicit, TKVXLogSelf ASelf,
                 std::string& AName) {
  if (!AExplicit.empty()) {
    AName = AExplicit;
    return true;
  }
  if (!ADesc.Section) {
    UtilsLogError(ASelf, "config.ini: missing Section(...) attribute for %s", ADesc.TypeName);
    return false;
  }
  AName = ADesc.Section->FName;
  return true;
}

}  // namespace

// "Server.*" gives "Server"; a pattern without a trailing ".*", or shorter than two characters,
// comes back unchanged.
std::string IniSubSectionPrefix(const std::string& APattern) {
  if (APattern.size() >= 2 && APattern.compare(APattern.size() - 2, 2, ".*") == 0)
    return APattern.substr(0, APattern.size() - 2);
  return APattern;
}

void ReadIniSection(const TKVXIniReadContext& ACtx, const TKVXIniRecordDesc& ADesc, void* ARecord,
                    std::string_view ASection, TKVXIniMasterValues* AMaster) {
  // KeepMode lays the files over the values already in memory; otherwise the record and its master
  // record start empty.
  if (!ACtx.KeepMode) {
    ADesc.Reset(ARecord);
    if (AMaster) AMaster->Values.clear();
  }
  std::string section;
  if (!SectionName(ADesc, ASection, ACtx.LogSelf, section)) return;

  // Runs after the reset and before the fields, so any key present in a file overrides what it
  // set.
  if (!ACtx.KeepMode && !ADesc.Reads.empty() && ADesc.Reads.front().Matches(ACtx.Version)) {
    if (auto fn = FindConfigRecordFunction(ADesc.Reads.front().FFuncName)) fn(ARecord);
  }

  for (size_t i = 0; i < ADesc.Fields.size(); ++i) {
    const TKVXIniFieldDesc& field = ADesc.Fields[i];
    TKVXIniValue value;
    if (!ACtx.KeepMode) {
      // A default takes precedence over the subsection name; in keep mode neither applies and the
      // value stays monostate.
      if (field.Default)
        value = *field.Default;
      else if (field.SubSectionName)
        value = SubSectionName(section);
    }

    // Older layouts are read from the place the writer puts them, so a file written for an
    // older version reads back.
    std::string keySection = section;
    std::string key = field.Name;
    VersionedPlace(field, ACtx.Version, keySection, key);

    bool fromMaster = false;
    bool fromUser = false;
    // The master file takes precedence over the user file for each key.
    if (ACtx.Master && ACtx.Master->KeyExists(keySection, key)) {
      value = ReadValue(*ACtx.Master, field.Kind, keySection, key);
      fromMaster = true;
    } else if (ACtx.User && ACtx.User->KeyExists(keySection, key)) {
      value = ReadValue(*ACtx.User, field.Kind, keySection, key);
      fromUser = true;
    }

    // Laid over the values in memory, a key the file does not hold changes nothing: no
    // converter runs on an empty value (it would wipe a password the older layout cannot hold).
    if (ACtx.KeepMode && !fromMaster && !fromUser) continue;

    if (field.Kind == TKVXIniFieldKind::Integer) {
      // The range comes from the descriptor, so only bounded fields can trip it; for MaxFPS a
      // value of 0 is logged and becomes 1.
      if (const auto* v = std::get_if<int32_t>(&value); v && (*v < field.Min || *v > field.Max)) {
        UtilsLogWarning(ACtx.LogSelf,
                        "config.ini: invalid value %d not in range %d..%d for [%s] %s", *v,
                        field.Min, field.Max, section, field.Name);
        value = int32_t(field.Min);
      }
    }

    if (!field.Reads.empty() && field.Reads.front().Matches(ACtx.Version)) {
      if (auto fn = FindConfigFunction(field.Reads.front().FFuncName)) {
        // Converter rule is matched against the file's version.
        if (std::holds_alternative<std::monostate>(value)) value = ZeroValue(field.Kind);
        try {
          value = fn(value);
        } catch (const EKVXIniValueNotDecoded& e) {
          UtilsLogWarning(ACtx.LogSelf,
                          "config.ini: [%s] %s cannot be decoded (%s); it reads empty and stays "
                          "in the file until a new value is set",
                          keySection, key, e.what());
          // An undecodable secret keeps its stored form, which WriteIniValue writes back while the
          // text stays empty, so the file value survives a save.
          const auto* text = std::get_if<TKVXIniSecureText>(&value);
          value = text ? TKVXIniValue(TKVXIniSecureText::Undecodable(text->ToString()))
                       : ZeroValue(field.Kind);
        }
      }
    }

    // Monostate means no default, no key and no converter; the member keeps the value it had after
    // the reset.
    if (!std::holds_alternative<std::monostate>(value)) field.Set(ARecord, value);

    if (AMaster) {
      // A master value is stored after conversion, matching what the writer later compares; a user
      // key removes it, so the user's value is written back.
      if (fromMaster)
        AMaster->Values[i] = field.Get(ARecord);
      else if (fromUser || !ACtx.KeepMode)
        AMaster->Values.erase(i);
    }
  }
}

void WriteIniValue(IKVXIniParser& AParser, const TKVXIniValue& AValue, std::string_view ASection,
                   std::string_view AKey) {
  // Writes nothing and creates no key.
  if (std::holds_alternative<std::monostate>(AValue)) return;
  IKVXIniParser::TItemKey* key = AParser.GetKey(ASection, AKey);
  if (const auto* b = std::get_if<bool>(&AValue))
    key->SetAsBoolean(*b);
  else if (const auto* i = std::get_if<int32_t>(&AValue))
    key->SetAsInteger(*i);
  else if (const auto* d = std::get_if<double>(&AValue))
    key->SetAsFloat(*d);
  else if (const auto* s = std::get_if<std::string>(&AValue))
    key->Value = *s;
  else if (const auto* p = std::get_if<TKVXIniSecureText>(&AValue))
    key->Value = p->IsEmpty() ? p->UndecodableForm() : p->ToString();
}

void WriteIniSection(const TKVXIniWriteContext& ACtx, const TKVXIniRecordDesc& ADesc,
                     const void* ARecord, std::string_view ASection,
                     const TKVXIniMasterValues* AMaster) {
  // wfAllFields overrides NoSave at both the record and the field level.
  const bool allFields = HasFlag(ACtx.Flags, TKVXIniWriterFlag::wfAllFields);
  if (ADesc.NoSave && !allFields) return;
  std::string section;
  if (!SectionName(ADesc, ASection, ACtx.LogSelf, section)) return;

  for (size_t i = 0; i < ADesc.Fields.size(); ++i) {
    const TKVXIniFieldDesc& field = ADesc.Fields[i];
    if (field.SubSectionName) continue;  // it names the section
    if (field.NoSave && !allFields) continue;

    TKVXIniValue value = field.Get(ARecord);
    if (AMaster) {
      auto m = AMaster->Values.find(i);
      // Compared before the write converter, since both sides are in-memory forms: an unchanged
      // server Address from the master is left out of the user file.
      if (m != AMaster->Values.end() && m->second == value) continue;
    }
    if (!field.Writes.empty() && field.Writes.front().Matches(ACtx.Version)) {
      if (auto fn = FindConfigFunction(field.Writes.front().FFuncName)) value = fn(value);
    }

    std::string keySection = section;
    std::string key = field.Name;
    // In a legacy layout a field with no matching version attribute is skipped; otherwise it goes
    // under its own name in the record's section.
    if (!VersionedPlace(field, ACtx.Version, keySection, key) &&
        HasFlag(ACtx.Flags, TKVXIniWriterFlag::wfLegacyLayout))
      continue;
    WriteIniValue(*ACtx.Target, value, keySection, key);
  }
}

}  // namespace kvx
