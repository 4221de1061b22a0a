/*
 * Finds update programs in the update folder and checks each one. A program that passes is started
 * under a new random name without waiting; Finalize then deletes the folder. ExecuteUpdatePrograms
 * first collects the matching names, then checks the folder's owner and mode once. For each file
 * it checks ownership, mode and signature (MayRun), renames it (NewName) and runs it with
 * silent-installer switches. Each failure is logged and the next file is tried. The constructor
 * fills empty options with defaults for the random number, log folder, key file and verifier.
 */
#include "client/KVXSelfUpdateManagerImpl.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "config/credentials/KVXDigestVerifyImpl.h"
#include "config/ini/KVXIniParser.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "platform/KVXProgramExecutorImpl.h"

namespace kvx {
namespace {

constexpr const char* UpdateProgramExtension = ".exe";
constexpr int HiddenShowState = 0;

// Appends '/' unless the path is empty or already ends with one: "upd" becomes "upd/", and ""
// stays "".
std::string WithSeparator(std::string APath) {
  if (!APath.empty() && APath.back() != '/') APath += '/';
  return APath;
}

// Neither a link nor writable by anyone but AOwner, who owns it.
bool OwnedAndWritableOnlyBy(const std::string& APath, uid_t AOwner, bool AFolder) {
  std::string path = APath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  const bool kind = AFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
  // The owner's own write bit is allowed; only group and other write bits fail the check.
  return kind && info.st_uid == AOwner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsUpdateProgramName(const std::string& AName, const std::string& APrefix) {
  const std::string_view extension = UpdateProgramExtension;
  // The length check keeps the prefix and extension from overlapping: with prefix "up.exe", the
  // name "up.exe" (6 < 6+4) is refused, while "UP1.EXE" with prefix "up" matches.
  return AName.size() >= APrefix.size() + extension.size() && StartsTextAscii(AName, APrefix) &&
         SameTextAscii(std::string_view(AName).substr(AName.size() - extension.size()), extension);
}

uint32_t RandomUpdateNumber() {
  // One generator per process, seeded once.
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(0, 2147483646)(generator);
}

}  // namespace

TKVXSelfUpdateManager::TKVXSelfUpdateManager(TKVXPtr<IKVXProgramExecutor> AWindowsProgramExecutor,
                                             const std::string& AUpdateDirectory,
                                             const std::string& ASelfUpdatePrefix,
                                             TKVXPtr<IKVXFileSystem> AFileSystem,
                                             TKVXSelfUpdateOptions AOptions)
    : FWindowsProgramExecutor(std::move(AWindowsProgramExecutor)),
      FFileSystem(std::move(AFileSystem)),
      FUpdateDirectory(IniTrim(AUpdateDirectory)),
      FUpdatePrefix(IniTrim(ASelfUpdatePrefix)),
      FOptions(std::move(AOptions)) {
  KVX_ASSERT(FWindowsProgramExecutor, "we");
  KVX_ASSERT(FFileSystem, "fs");
  KVX_ASSERT_NOCODE(!FUpdateDirectory.empty() && !FUpdatePrefix.empty());
  // The trailing separator lets file names be appended directly. ProgramDir gets the same
  // treatment below for the log path.
  FUpdateDirectory = WithSeparator(FUpdateDirectory);
  if (!FOptions.Random) FOptions.Random = RandomUpdateNumber;
  if (FOptions.ProgramDir.empty()) FOptions.ProgramDir = ProgramDir();
  FOptions.ProgramDir = WithSeparator(FOptions.ProgramDir);
  if (FOptions.PublicKeyFile.empty()) FOptions.PublicKeyFile = GetUpdatePublicKeyFile();
  if (!FOptions.DigestVerify) FOptions.DigestVerify = MakeKVX<TKVXDigestVerify>();
}

void TKVXSelfUpdateManager::ExecuteUpdatePrograms() {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error_code, a missing or unreadable folder just ends the loop with no names, so
  // nothing runs. All names are collected before any rename, so renaming cannot disturb the
  // iteration.
  for (std::filesystem::directory_iterator it(FUpdateDirectory, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsUpdateProgramName(name, FUpdatePrefix)) names.push_back(name);
  }
  if (names.empty()) return;
  // Only its owner could have put the programs there, and nobody may swap them afterwards.
  if (!OwnedAndWritableOnlyBy(FUpdateDirectory, FOptions.TrustedOwner, true)) {
    UtilsLogError(this,
                  "Update folder %s is not a folder its trusted owner alone may write: no update "
                  "program is started",
                  FUpdateDirectory);
    return;
  }
  for (const auto& name : names) {
    const std::string oldName = FUpdateDirectory + name;
    // A file that fails is left under its old name; only the renamed file is run.
    if (!MayRun(oldName)) continue;
    const std::string newName = NewName(name);
    if (!FFileSystem->RenameFile(oldName, FUpdateDirectory + newName)) {
      UtilsLogError(this, "Update could not rename %s to %s", oldName, FUpdateDirectory + newName);
      continue;
    }
    // Example: with prefix "upd", file "upd_2.exe" and number 42, the program "<folder>42__2.exe"
    // runs with its log at "<program dir>42__2.exe.log".
    const std::string commandLine =
        QuoteCommandLineArgument(FUpdateDirectory + newName) +
        " /VERYSILENT /NORESTART /SUPPRESSMSGBOXES /LOG=" +
        QuoteCommandLineArgument(FOptions.ProgramDir + newName + ".log");
    TKVXProcessInformation process;
    // On success the handles are closed at once and the program is not waited for.
    if (FWindowsProgramExecutor->Execute(commandLine, FUpdateDirectory, HiddenShowState, process))
      FWindowsProgramExecutor->CloseHandles(process);
    else
      UtilsLogError(this, "Could not execute %s", FUpdateDirectory + newName);
  }
}

bool TKVXSelfUpdateManager::MayRun(const std::string& AFileName) {
  if (!OwnedAndWritableOnlyBy(AFileName, FOptions.TrustedOwner, false)) {
    UtilsLogError(this,
                  "Update %s is not a plain file its trusted owner alone may write: not started",
                  AFileName);
    return false;
  }
  std::ifstream key(FOptions.PublicKeyFile, std::ios::binary);
  std::ifstream data(AFileName, std::ios::binary);
  std::ifstream signatures(AFileName + ".sign", std::ios::binary);
  bool signedByUpdateKey = false;
  if (key && data && signatures) {
    try {
      signedByUpdateKey = FOptions.DigestVerify->Verify(key, data, signatures);
    } catch (const EKVXException& e) {
      UtilsLogError(this, "Update %s: %s", AFileName, e.what());
    }
  }
  if (!signedByUpdateKey)
    UtilsLogError(this, "Update %s carries no signature of the update key: not started", AFileName);
  return signedByUpdateKey;
}

// Draws one number per call and replaces every occurrence of the prefix, ASCII case ignored, not
// only the leading one. With prefix "up" and number 7, "upSetup.exe" becomes "7_Set7_.exe".
std::string TKVXSelfUpdateManager::NewName(const std::string& AFileName) {
  const std::string number = std::to_string(FOptions.Random()) + "_";
  std::string name;
  for (size_t i = 0; i < AFileName.size();) {
    if (StartsTextAscii(std::string_view(AFileName).substr(i), FUpdatePrefix)) {
      name += number;
      i += FUpdatePrefix.size();
    } else {
      name += AFileName[i++];
    }
  }
  return name;
}

void TKVXSelfUpdateManager::Finalize() {
  // The folder is deleted after the base Finalize, together with any files that were skipped.
  TFinalizableInterfacedObject::Finalize();
  FFileSystem->DeleteDirectory(FUpdateDirectory);
}

void RunPendingSelfUpdates() {
  // Default options make root (uid 0) the trusted owner. Finalize follows ExecuteUpdatePrograms
  // because it deletes the folder.
  auto manager = MakeKVX<TKVXSelfUpdateManager>(MakeKVX<TKVXProgramExecutor>(), GetUpdateDir(),
                                                GetUpdateDirPrefix(), MakeKVX<TKVXFileSystem>());
  manager->ExecuteUpdatePrograms();
  manager->Finalize();
}

}  // namespace kvx
