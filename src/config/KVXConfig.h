#pragma once
// The generic part of a file-backed configuration: the file path, the format version, the lock,
// and the load and save sequence with its version check and stepwise conversion of older files.
// Any thread; every field access holds the configuration lock (re-entrant).

#include <cstdint>
#include <string>

#include "foundation/object/KVXInterface.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/os/KVXFileSystem.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

class IKVXBaseConfig : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D3405BA3-8C83-4D87-860D-51931A8643C4}");
  virtual void Load() = 0;
  virtual void Save() = 0;
  virtual bool TrySave() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual std::string GetSkinName() = 0;
  virtual void SetSkinName(const std::string& Value) = 0;
  virtual int32_t GetLanguage() = 0;
  virtual void SetLanguage(int32_t Value) = 0;
  virtual std::string GetConfigFileVersion() = 0;
  virtual void SetConfigFileVersion(const std::string& Value) = 0;
  virtual std::string GetConfigFilePath() = 0;
  virtual std::string GetConvertPath() = 0;
  virtual std::string GetGUIOptions() = 0;
  virtual void SetGUIOptions(const std::string& Value) = 0;
  virtual std::string GetInstallUUID() = 0;
  virtual void SetInstallUUID(const std::string& Value) = 0;
};

class TKVXBaseConfig : public TKVXWeakInterfacedObject,
                       public virtual IKVXFileOpener,
                       public virtual IKVXBaseConfig {
 public:
  // The retry opener is required ("r"). AConvertPath ends with a separator: style-sheet names are
  // appended to it directly.
  TKVXBaseConfig(TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile, std::string AConvertPath,
                 std::string AConfigFilePath);

  // Defaults, then the file: missing, it is saved with the defaults; older, it is converted
  // first. A file that cannot be converted or read keeps the defaults in force, stays on disk as
  // it is and is reported (warning and bug-report hook); LoadedFromFile then tells false.
  void Load() override;
  void Save() override;
  bool TrySave() override;
  void Lock() override { FLock->Lock(); }
  void Unlock() override { FLock->Unlock(); }
  std::string GetSkinName() override;
  void SetSkinName(const std::string& Value) override;
  int32_t GetLanguage() override;
  void SetLanguage(int32_t Value) override;
  std::string GetConfigFileVersion() override;
  void SetConfigFileVersion(const std::string& Value) override;
  std::string GetConfigFilePath() override;
  std::string GetConvertPath() override { return FConvertPath; }
  std::string GetGUIOptions() override;
  void SetGUIOptions(const std::string& Value) override;
  std::string GetInstallUUID() override;
  void SetInstallUUID(const std::string& Value) override;

  // The last Load read the file (false for a missing, unconvertible or unreadable one).
  bool LoadedFromFile();
  // The export for older client versions writes elsewhere.
  void SetConfigFilePath(const std::string& AFile);

 protected:
  virtual void SetDefaults();
  virtual std::string GetDefaultConfigFileVersion() = 0;
  virtual std::string GetDefaultGUIOptions() { return {}; }
  virtual void LoadFromFile() = 0;
  virtual void SaveToFile() = 0;
  // True when the file is current; false for an older one (AVersion the text read, "-1" when
  // it cannot be read); a newer one raises EKVXException with its version as message.
  virtual bool CheckFileVersion(std::string& AVersion) = 0;
  virtual void ConvertFile(const std::string& AVersion) = 0;

  TKVXPtr<IKVXLockable> FLock;
  TKVXPtr<IKVXRetryOpenFile> FRetryOpenFile;

 private:
  std::string FSkinName;
  int32_t FLanguage = -1;
  std::string FConfigFileVersion;
  std::string FConfigFilePath;
  std::string FConvertPath;
  std::string FGUIOptions;
  std::string FInstallUUID;
  bool FLoadedFromFile = false;
};

// Scoped hold of a configuration lock.

}  // namespace kvx
