/*
 * Implements the file-system interface over std::filesystem, turning errors into a false result
 * instead of an exception. Folder copy and delete recurse through themselves and never walk into a
 * linked folder. The retrying opener checks existence once, then calls the opener up to three
 * times with a pause after each throw.
 */
#include "foundation/os/KVXFileSystem.h"

#include <filesystem>
#include <thread>

#include "foundation/logging/KVXLogSelf.h"
#include "foundation/os/KVXFileWrite.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

namespace fs = std::filesystem;

namespace kvx {
namespace {

std::string WithTrailingSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool StartsWithDot(const fs::path& p) {
  const std::string name = p.filename().string();
  return !name.empty() && name.front() == '.';
}

}  // namespace

// Separators are dropped, not compared, so C:\Data\x and c:/data/x/ are equal; CopyDir relies on
// this to match an entry without a trailing '/' against dest, which has one.
bool SamePathIgnoringSeparators(const std::string& A, const std::string& B) {
  std::string a, b;
  for (char c : A)
    if (c != '\\' && c != '/') a += c;
  for (char c : B)
    if (c != '\\' && c != '/') b += c;
  return SameTextAscii(a, b);
}

bool TKVXFileSystem::CopyFile(const std::string& ASource, const std::string& ADest,
                              bool AOverwrite) {
  std::error_code ec;
  fs::copy_file(ASource, ADest,
                AOverwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
  // Judged by the result, not the copy: with AOverwrite false and ADest already there, copy_file
  // fails but true is returned.
  return fs::exists(ADest, ec);
}

bool TKVXFileSystem::CopyDir(const std::string& ASource, const std::string& ADest,
                             bool AOverwrite) {
  const std::string source = WithTrailingSeparator(ASource);
  const std::string dest = WithTrailingSeparator(ADest);
  std::error_code ec;
  if (!fs::is_directory(dest, ec) && !fs::create_directory(dest, ec)) return false;
  // An iteration error ends the loop quietly and sub-copy results are ignored; once dest exists
  // the result is true.
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // is_directory follows links, so a link to a folder lands here and is skipped. Skipping dest
    // stops a copy into a sub-folder of ASource from copying itself again. Files, dot-named ones
    // too, go to CopyFile.
    if (it->is_directory(typeEc)) {
      // A linked folder is not walked: it could lead back into the tree.
      if (it->is_symlink(typeEc) || StartsWithDot(it->path()) ||
          SamePathIgnoringSeparators(it->path().string(), dest))
        continue;
      CopyDir(it->path().string(), dest + it->path().filename().string(), AOverwrite);
    } else {
      CopyFile(it->path().string(), dest + it->path().filename().string(), AOverwrite);
    }
  }
  return true;
}

bool TKVXFileSystem::DeleteDirectory(const std::string& ADirName) {
  // "link/" names the folder the link points to: the separators go before the link is looked at.
  std::string name = ADirName;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // Size above one keeps "/" itself; "tmp/x//" gives name "tmp/x" and dir "tmp/x/".
  const std::string dir = WithTrailingSeparator(name);
  std::error_code ec;
  // A link to a folder is removed itself; what it points to is not ours to empty.
  if (fs::is_symlink(fs::symlink_status(name, ec))) return fs::remove(name, ec);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryEc;
    // symlink_status does not follow, so a link inside the tree takes the else branch and is
    // removed as a file.
    const auto status = it->symlink_status(entryEc);
    if (fs::is_directory(status)) {
      // A folder we may not write to keeps its entries; make it writable first.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entryEc);
      DeleteDirectory(it->path().string());
    } else {
      fs::remove(it->path(), entryEc);
    }
  }
  // False when anything inside could not be removed, since a folder must be empty to go.
  return fs::remove(name, ec) && !ec;
}

bool TKVXFileSystem::FileExists(const std::string& AFileName) { return kvx::FileExists(AFileName); }

bool TKVXFileSystem::DirExists(const std::string& ADirName) {
  std::error_code ec;
  return fs::is_directory(ADirName, ec);
}

bool TKVXFileSystem::RenameFile(const std::string& AOldName, const std::string& ANewName) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(ANewName, ec))) return false;
  fs::rename(AOldName, ANewName, ec);
  return !ec;
}

bool TKVXFileSystem::CreateDir(const std::string& ADirName) {
  std::error_code ec;
  fs::create_directories(ADirName, ec);
  // create_directories reports no error for an existing folder, so an existing one gives true.
  return !ec && fs::is_directory(ADirName, ec);
}

TKVXRetryOpenFile::TKVXRetryOpenFile(TKVXPtr<IKVXFileSystem> AFileSystem, TKVXSleepProc ASleep)
    : FFileSystem(std::move(AFileSystem)), FSleep(std::move(ASleep)) {
  KVX_ASSERT(FFileSystem, "fs");
  if (!FSleep) FSleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

TKVXPtr<IKVXInterface> TKVXRetryOpenFile::RetryOpenFile(const std::string& AFile,
                                                        const TKVXPtr<IKVXFileOpener>& AOpener) {
  KVX_ASSERT(!AFile.empty(), "f");
  KVX_ASSERT(AOpener, "o");
  const TKVXLogSelf self(AOpener.get());
  if (!FFileSystem->FileExists(AFile)) {
    GlobalUtilsLog()->LogError(self, "File does not exists: " + AFile);
    return nullptr;
  }
  TKVXPtr<IKVXInterface> result;
  // A null result without an exception also counts as failed and is tried again at once, with no
  // sleep. Three throwing attempts sleep three times, 300 ms in all, the last pause included.
  for (int attempt = 0; attempt < Attempts && !result; ++attempt) {
    try {
      AOpener->OpenFile(AFile, result);
    } catch (const std::exception& e) {
      // Only std::exception is caught; anything else leaves at once. The result is cleared in case
      // the opener set it before throwing.
      result = nullptr;
      UtilsLogWarning(self, "Failed attempt to load file %s: %s File=%s", KVXClassName(typeid(e)),
                      e.what(), AFile);
      FSleep(RetryDelay);
    }
  }
  if (!result) UtilsLogError(self, "Cannot load file, locked or invalid?. File=%s", AFile);
  return result;
}

}  // namespace kvx
