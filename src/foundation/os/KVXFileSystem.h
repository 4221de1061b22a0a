#pragma once
// File and folder operations behind an interface, and the opener that retries a locked file.
// Stateless; any thread (callers serialise their own use of one file).

#include <chrono>
#include <functional>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXFileSystem : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6D2E8B47-93A1-4C5F-B0E6-1F7A2C9D4E83}");
  // True when ADest exists afterwards; any error gives false.
  virtual bool CopyFile(const std::string& ASource, const std::string& ADest, bool AOverwrite) = 0;
  // Copies files and sub-folders (not those whose name begins with '.', nor ADest itself).
  virtual bool CopyDir(const std::string& ASource, const std::string& ADest, bool AOverwrite) = 0;
  // Removes the folder with everything in it; links are removed, never followed.
  virtual bool DeleteDirectory(const std::string& ADirName) = 0;
  virtual bool FileExists(const std::string& AFileName) = 0;
  virtual bool DirExists(const std::string& ADirName) = 0;
  // False when ANewName exists.
  virtual bool RenameFile(const std::string& AOldName, const std::string& ANewName) = 0;
  // With all missing parents.
  virtual bool CreateDir(const std::string& ADirName) = 0;
};

class TKVXFileSystem : public TKVXInterfacedObject, public IKVXFileSystem {
 public:
  bool CopyFile(const std::string& ASource, const std::string& ADest, bool AOverwrite) override;
  bool CopyDir(const std::string& ASource, const std::string& ADest, bool AOverwrite) override;
  bool DeleteDirectory(const std::string& ADirName) override;
  bool FileExists(const std::string& AFileName) override;
  bool DirExists(const std::string& ADirName) override;
  bool RenameFile(const std::string& AOldName, const std::string& ANewName) override;
  bool CreateDir(const std::string& ADirName) override;
};

// Equal paths ignoring ASCII case and every '\' and '/'.
bool SamePathIgnoringSeparators(const std::string& A, const std::string& B);

// Something that turns a file into an object (the configuration's loader, for one).
class IKVXFileOpener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3D83CD28-740D-4E42-965A-8E3627308B84}");
  virtual void OpenFile(const std::string& AFile, TKVXPtr<IKVXInterface>& AResult) = 0;
};

class IKVXRetryOpenFile : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A5C71E92-4B0D-4F38-8D6A-27E9B3F05C14}");
  // What AOpener made of AFile, or nothing when the file is missing or three attempts failed.
  virtual TKVXPtr<IKVXInterface> RetryOpenFile(const std::string& AFile,
                                               const TKVXPtr<IKVXFileOpener>& AOpener) = 0;
};

using TKVXSleepProc = std::function<void(std::chrono::milliseconds)>;

class TKVXRetryOpenFile : public TKVXInterfacedObject, public IKVXRetryOpenFile {
 public:
  static constexpr int Attempts = 3;
  static constexpr std::chrono::milliseconds RetryDelay{100};

  // AFileSystem is required; ASleep waits between attempts (tests pass a recorder).
  explicit TKVXRetryOpenFile(TKVXPtr<IKVXFileSystem> AFileSystem, TKVXSleepProc ASleep = {});
  TKVXPtr<IKVXInterface> RetryOpenFile(const std::string& AFile,
                                       const TKVXPtr<IKVXFileOpener>& AOpener) override;

 private:
  TKVXPtr<IKVXFileSystem> FFileSystem;
  TKVXSleepProc FSleep;
};

}  // namespace kvx
