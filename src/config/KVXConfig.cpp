/*
 * Implements the shared load and save sequence of a file-backed configuration on top of the
 * subclass's file hooks. Load resets to defaults, then creates a missing file, converts an older
 * one, or reads it, and falls back to defaults when a step fails. Each getter and setter takes
 * FLock for that one access. Load nests SetDefaults and Save inside its own hold, which relies on
 * the lock being re-entrant. Subclasses supply the version check, conversion, reading and writing.
 */
#include "config/KVXConfig.h"

#include <sys/stat.h>
#include <mutex>

#include "foundation/os/KVXFileWrite.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXBaseConfig::TKVXBaseConfig(TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile, std::string AConvertPath,
                               std::string AConfigFilePath)
    : FLock(NewLockable()),
      FRetryOpenFile(std::move(ARetryOpenFile)),
      FConfigFilePath(std::move(AConfigFilePath)),
      FConvertPath(std::move(AConvertPath)) {
  KVX_ASSERT(FRetryOpenFile, "r");
}

void TKVXBaseConfig::SetDefaults() {
  std::lock_guard g(*FLock);
  FSkinName = "Modern";
  FLanguage = -1;
  FConfigFileVersion = GetDefaultConfigFileVersion();
  FGUIOptions = GetDefaultGUIOptions();
}

void TKVXBaseConfig::Load() {
  std::lock_guard g(*FLock);
  FLoadedFromFile = false;
  // Defaults go in first, so every path below that does not read the file, including the early
  // return for a missing one, leaves known values behind.
  SetDefaults();
  const std::string file = GetConfigFilePath();
  if (!FileExists(file)) {
    // A missing file is written with the defaults and FLoadedFromFile stays false.
    Save();
    return;
  }
  try {
    std::string version;
    if (!CheckFileVersion(version)) ConvertFile(version);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    UtilsLogWarning(this, "%s kept as it is, defaults in use: %s", file, e.what());
    GlobalUtilsBugReport()->MailBugReport(e);
    // Conversion may have changed fields before it failed, so the defaults are set again and the
    // file is not read.
    SetDefaults();
    return;
  }
  try {
    LoadFromFile();
    FLoadedFromFile = true;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    // The file is the user's: it is never replaced by defaults because it could not be read.
    UtilsLogWarning(this, "Cannot read %s, kept as it is, defaults in use: %s", file, e.what());
    SetDefaults();
  }
}

void TKVXBaseConfig::Save() {
  std::lock_guard g(*FLock);
  SaveToFile();
}

bool TKVXBaseConfig::TrySave() {
  try {
    Save();
    return true;
  } catch (const std::exception& e) {
    UtilsLogInfo(this, "%s.Save %s: %s", TKVXLogSelf(this).ClassName(), KVXClassName(typeid(e)),
                 e.what());
    std::string msg = e.what();
    // The message is lowercased by hand, so "Access Violation at 0x0" still matches "access
    // violation". Only such failures are mailed; any other is just logged and gives false.
    for (char& c : msg)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (msg.find("access violation") != std::string::npos) GlobalUtilsBugReport()->MailBugReport(e);
    return false;
  }
}

bool TKVXBaseConfig::LoadedFromFile() {
  std::lock_guard g(*FLock);
  return FLoadedFromFile;
}

#define KVX_BASE_TEXT(Name, Field)                           \
  std::string TKVXBaseConfig::Get##Name() {                  \
    std::lock_guard g(*FLock);                               \
    return Field;                                            \
  }                                                          \
  void TKVXBaseConfig::Set##Name(const std::string& Value) { \
    std::lock_guard g(*FLock);                               \
    Field = Value;                                           \
  }
KVX_BASE_TEXT(SkinName, FSkinName)
KVX_BASE_TEXT(ConfigFileVersion, FConfigFileVersion)
std::string TKVXBaseConfig::GetConfigFilePath() {
  std::lock_guard g(*FLock);
  return FConfigFilePath;
}
void TKVXBaseConfig::SetConfigFilePath(const std::string& AFile) {
  std::lock_guard g(*FLock);
  FConfigFilePath = AFile;
}
KVX_BASE_TEXT(GUIOptions, FGUIOptions)
KVX_BASE_TEXT(InstallUUID, FInstallUUID)
#undef KVX_BASE_TEXT

int32_t TKVXBaseConfig::GetLanguage() {
  std::lock_guard g(*FLock);
  return FLanguage;
}
void TKVXBaseConfig::SetLanguage(int32_t Value) {
  std::lock_guard g(*FLock);
  FLanguage = Value;
}

}  // namespace kvx
