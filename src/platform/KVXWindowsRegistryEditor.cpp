/*
 * Stores the user's registry values in an ini file and reads the machine's values through the
 * policy reader. Every call loads the file anew. Writes and deletes hold an exclusive flock on a
 * ".lock" file beside it while they load, change and save. Values are kept raw: texts are quoted
 * and integers are "dword:" plus hex. The typed readers parse the raw text and raise
 * ERegistryException when its form does not match the requested type.
 */
#include "platform/KVXWindowsRegistryEditor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>

#include <fmt/format.h>

#include "foundation/os/KVXMachinePolicy.h"
#include "foundation/os/KVXPath.h"
#include "foundation/os/KVXSimpleIni.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// A raw value starting with this is an integer, so the string reader refuses it.
constexpr std::string_view DwordPrefix = "dword:";

// Serialises read-modify-write of the user file across processes; released on destruction.
class TFileLock {
 public:
  // When the lock file cannot be opened, FFd stays negative, no lock is taken, and the caller goes
  // on without it.
  explicit TFileLock(const std::string& AFile) {
    FFd = ::open((AFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd >= 0) ::flock(FFd, LOCK_EX);
  }
  // Closing the descriptor also releases the flock.
  ~TFileLock() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  int FFd = -1;
};

// The "dword:" form is read as 32-bit hex and then reinterpreted as signed. An empty number,
// trailing characters or more than 32 bits fail. Without the prefix the text must be a whole
// decimal int32.
bool ParseInteger(std::string_view raw, int32_t& value) {
  if (raw.substr(0, DwordPrefix.size()) == DwordPrefix) {
    raw.remove_prefix(DwordPrefix.size());
    uint32_t bits = 0;
    const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), bits, 16);
    if (ec != std::errc() || end != raw.data() + raw.size() || raw.empty()) return false;
    // For example, "dword:ffffffff" gives -1 and "dword:0000000a" gives 10.
    value = int32_t(bits);
    return true;
  }
  // A hand-written policy value may simply be a decimal number.
  if (TKVXSimpleIni::IsQuoted(raw) || raw.empty()) return false;
  // For example, "42" gives 42 and "-7" gives -7, while " 42" or "12abc" fail because the parse
  // must end at the end of the text.
  const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
  return ec == std::errc() && end == raw.data() + raw.size();
}

// Raised by the typed readers when the stored text has the other type's form.
[[noreturn]] void RaiseInvalidType(const std::string& AName) {
  throw ERegistryException(EKVXException::CreateFmt("Invalid data type for '%s'", AName));
}

}  // namespace

// An empty path means ConfigDir / "registry.ini".
TKVXWindowsRegistryEditor::TKVXWindowsRegistryEditor(std::string AUserFile)
    : FUserFile(AUserFile.empty() ? (_path(ConfigDir()) / KVXUserRegistryFileName).FDir
                                  : std::move(AUserFile)) {}

// Returns the raw text, or nullopt when the value is absent. User values are read without the
// lock.
std::optional<std::string> TKVXWindowsRegistryEditor::ReadRaw(TKVXRootKey ARootKey,
                                                              const std::string& AKey,
                                                              const std::string& AName) {
  KVX_ASSERT(!TKVXSimpleIni::NormalizeKey(AKey).empty(), "k");
  if (ARootKey == HKEY_LOCAL_MACHINE) {
    // The policy reader undoes quotes; quote again so the text is not taken for a number.
    auto value = ReadMachinePolicyValue(AKey, AName);
    if (!value) return std::nullopt;
    int32_t number = 0;
    // For example, a policy value 1 stays "1" and reads as an integer. A value abc comes back
    // quoted, so ReadStringValue unquotes it and ReadIntegerValue raises.
    return ParseInteger(*value, number) ? *value : TKVXSimpleIni::QuoteValue(*value, true);
  }
  TKVXSimpleIni ini;
  TKVXSimpleIni::LoadFromFile(FUserFile, ini);  // a missing file holds no keys
  return ini.ReadRawValue(AKey, AName);
}

void TKVXWindowsRegistryEditor::WriteRaw(TKVXRootKey ARootKey, const std::string& AKey,
                                         const std::string& AName, const std::string& ARaw) {
  KVX_ASSERT(!TKVXSimpleIni::NormalizeKey(AKey).empty(), "k");
  // The machine's keys are read-only here: they cannot be opened for writing.
  KVX_ASSERT(ARootKey == HKEY_CURRENT_USER, ("ok:" + AKey).c_str());
  // The inner block releases the lock before the save result is asserted.
  bool saved = false;
  {
    TFileLock lock(FUserFile);
    TKVXSimpleIni ini;
    TKVXSimpleIni::LoadFromFile(FUserFile, ini);
    ini.WriteRawValue(AKey, AName, ARaw);
    saved = ini.SaveToFile(FUserFile);
  }
  KVX_ASSERT(saved, ("ok:" + AKey).c_str());
}

std::string TKVXWindowsRegistryEditor::ReadStringValue(TKVXRootKey ARootKey,
                                                       const std::string& AKey,
                                                       const std::string& AName) {
  const auto raw = ReadRaw(ARootKey, AKey, AName);
  if (!raw) return {};
  if (raw->substr(0, DwordPrefix.size()) == DwordPrefix) RaiseInvalidType(AName);
  return TKVXSimpleIni::Unquote(*raw);
}

void TKVXWindowsRegistryEditor::WriteStringValue(TKVXRootKey ARootKey, const std::string& AKey,
                                                 const std::string& AName,
                                                 const std::string& AValue) {
  // Empty strings are refused.
  KVX_ASSERT(!AValue.empty(), "v");
  WriteRaw(ARootKey, AKey, AName, TKVXSimpleIni::QuoteValue(AValue, true));
}

void TKVXWindowsRegistryEditor::DeleteStringValue(TKVXRootKey ARootKey, const std::string& AKey,
                                                  const std::string& AName) {
  KVX_ASSERT(!TKVXSimpleIni::NormalizeKey(AKey).empty(), "k");
  // An absent value needs nothing. A present machine value leaves deleted false, so the assert
  // fires.
  if (!ReadRaw(ARootKey, AKey, AName)) return;
  bool deleted = false;
  if (ARootKey == HKEY_CURRENT_USER) {
    TFileLock lock(FUserFile);
    TKVXSimpleIni ini;
    TKVXSimpleIni::LoadFromFile(FUserFile, ini);
    // When the value has gone between the read and the lock, DeleteValue returns false and this
    // counts as deleted without saving.
    deleted = !ini.DeleteValue(AKey, AName) || ini.SaveToFile(FUserFile);
  }
  KVX_ASSERT(deleted, ("dv:" + AKey + "\\" + AName).c_str());
}

bool TKVXWindowsRegistryEditor::ReadBooleanValue(TKVXRootKey ARootKey, const std::string& AKey,
                                                 const std::string& AName) {
  // A missing value reads as 0, so it gives false.
  return ReadIntegerValue(ARootKey, AKey, AName) != 0;
}

void TKVXWindowsRegistryEditor::WriteBooleanValue(TKVXRootKey ARootKey, const std::string& AKey,
                                                  const std::string& AName, bool AValue) {
  WriteIntegerValue(ARootKey, AKey, AName, AValue ? 1 : 0);
}

int32_t TKVXWindowsRegistryEditor::ReadIntegerValue(TKVXRootKey ARootKey, const std::string& AKey,
                                                    const std::string& AName) {
  const auto raw = ReadRaw(ARootKey, AKey, AName);
  if (!raw) return 0;
  int32_t value = 0;
  if (!ParseInteger(*raw, value)) RaiseInvalidType(AName);
  return value;
}

void TKVXWindowsRegistryEditor::WriteIntegerValue(TKVXRootKey ARootKey, const std::string& AKey,
                                                  const std::string& AName, int32_t AValue) {
  // For example, -1 is written as "dword:ffffffff" and 10 as "dword:0000000a".
  WriteRaw(ARootKey, AKey, AName, fmt::format("dword:{:08x}", uint32_t(AValue)));
}

// For the machine, returns true only when the key does not exist. For the user, returns true when
// nothing matched, else the save result.
bool TKVXWindowsRegistryEditor::DeleteKey(TKVXRootKey ARootKey, const std::string& AKey) {
  KVX_ASSERT(!TKVXSimpleIni::NormalizeKey(AKey).empty(), "k");
  if (ARootKey == HKEY_LOCAL_MACHINE) return !MachinePolicyKeyExists(AKey);
  TFileLock lock(FUserFile);
  TKVXSimpleIni ini;
  TKVXSimpleIni::LoadFromFile(FUserFile, ini);
  // The key and every key below it.
  const std::string key = TKVXSimpleIni::NormalizeKey(AKey);
  auto& sections = ini.Sections();
  const size_t before = sections.size();
  // For key "A\B" this removes "A\B" and "A\B\C" but not "A\BC", because the next character must
  // be a backslash.
  std::erase_if(sections, [&](const TKVXSimpleIni::TSection& s) {
    return TKVXSimpleIni::SameName(s.Name, key) ||
           (s.Name.size() > key.size() && s.Name[key.size()] == '\\' &&
            TKVXSimpleIni::SameName(std::string_view(s.Name).substr(0, key.size()), key));
  });
  if (sections.size() == before) return true;
  return ini.SaveToFile(FUserFile);
}

}  // namespace kvx
