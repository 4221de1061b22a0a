/*
 * Writes log records to a file on the async writer's thread and rotates the file by size. Log
 * filters a record and queues it with the TKVXAsyncLog writer, which calls DoAsynchronousLog back
 * with a batch. That method opens the file, appends each record as a CR LF line, checks the size
 * after every line, then syncs and closes the file. FFileLock guards the file object across that
 * callback and the path setter and getter. Rotation shifts the numbered files up by one, then
 * either zips the current file into number 1 and empties it, or renames it there.
 */
#include "foundation/logging/KVXLogFileImpl.h"

#include <unistd.h>
#include <zip.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "foundation/logging/KVXAsyncLogImpl.h"
#include "foundation/reports/KVXBugReport.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace fs = std::filesystem;
namespace {

std::string ModuleBaseName() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Falls back to "client" when the executable link cannot be read.
  return ec ? std::string("client") : exe.stem().string();
}

// One archive holding the log file deflated under its own name.
bool ZipFile(const std::string& ASource, const std::string& AArchive) {
  std::ifstream in(ASource, std::ios::binary);
  if (!in) return false;
  zipFile zf = zipOpen64(AArchive.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // Stamps the entry with local time; the month stays 0-based as in tm, and the year is given in
  // full.
  info.tmz_date = {uInt(tm.tm_sec),  uInt(tm.tm_min), uInt(tm.tm_hour),
                   uInt(tm.tm_mday), uInt(tm.tm_mon), uInt(tm.tm_year + 1900)};
  const std::string name = fs::path(ASource).filename().string();
  bool ok = zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
  char buf[64 * 1024];
  // Reads 64 KiB chunks until end of file; the last short read still writes its gcount bytes.
  while (ok && in) {
    in.read(buf, sizeof buf);
    if (in.gcount() > 0) ok = zipWriteInFileInZip(zf, buf, unsigned(in.gcount())) == ZIP_OK;
  }
  // Both closes run even after a write failure. A failure of either makes the result false and
  // removes the partial archive.
  ok = zipCloseFileInZip(zf) == ZIP_OK && ok;
  ok = zipClose(zf, nullptr) == ZIP_OK && ok;
  if (!ok) {
    std::error_code ec;
    fs::remove(AArchive, ec);
  }
  return ok;
}

}  // namespace

std::string DefaultLogFileName(bool aUseTimeStamp, const std::string& AFolder) {
  std::string name = ModuleBaseName();
  if (aUseTimeStamp) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &tm);
    name += fmt::format("_{}", buf);
  }
  // Example: program "client" with pid 4321 and no timestamp gives "client_4321.log".
  name = fmt::format("{}_{}{}", name, ::getpid(), ".log");
  const std::string folder = AFolder.empty() ? BugReportsFolder() : AFolder;
  return (fs::path(folder) / name).string();
}

TKVXLogFile::TKVXLogFile(bool aUseTimeStamp, const std::string& AFolder) {
  FFile.SetFilename(DefaultLogFileName(aUseTimeStamp, AFolder));
  // The writer gets this object as its callback, so DoAsynchronousLog runs on the writer's thread.
  FWriter = MakeKVX<TKVXAsyncLog>(TKVXPtr<IKVXAsyncCallback>(this));
}

TKVXLogFile::~TKVXLogFile() {
  // The writer is released first; the file is then closed under the lock that batch writes hold.
  FinalizeIntf(FWriter);
  FWriter = nullptr;
  std::lock_guard lock(FFileLock);
  FFile.SetActive(false);
}

void TKVXLogFile::Log(const TLogItem& AItem) {
  if (Passes(AItem)) FWriter->AddLog(AItem);
}

bool TKVXLogFile::Flush(std::chrono::milliseconds ATimeout) { return FWriter->Flush(ATimeout); }

void TKVXLogFile::SetLogFilePath(const std::string& APath) {
  if (APath.empty()) return;
  std::lock_guard lock(FFileLock);
  FFile.SetFilename(APath);
}

std::string TKVXLogFile::GetLogFilePath() {
  std::lock_guard lock(FFileLock);
  return FFile.GetFilename();
}

// Reads FFile without locking, so callers hold FFileLock. Example: "/logs/client_42.log" with k 3
// gives "/logs/client_42.3.log.zip" when compressing, "/logs/client_42.3.log" otherwise.
std::string TKVXLogFile::RotatedFileName(int k) {
  const fs::path p(FFile.GetFilename());
  fs::path base = p;
  base.replace_extension();
  return fmt::format("{}.{}{}", base.string(), k, FCompress.load() ? ".log.zip" : ".log");
}

void TKVXLogFile::DoAsynchronousLog(std::vector<TLogItem>& AList) {
  std::lock_guard lock(FFileLock);
  // The file is opened per batch and closed after it, so the path can change between batches.
  if (!FFile.GetActive()) {
    try {
      FFile.SetActive(true);
    } catch (const std::exception&) {
      return;  // retried at the next batch; these records are lost
    }
  }
  for (const auto& item : AList) {
    std::string line = item.ToString(false);
    line += "\r\n";
    FFile.WriteText(line);
    RotateIfNeeded();
    if (!FFile.GetActive()) break;  // a failed rotation leaves the file closed until next batch
  }
  FFile.Sync();
  FFile.SetActive(false);
}

void TKVXLogFile::RotateIfNeeded() {
  // Position is the offset after the line just written, so the file passes MaxLogSize by at most
  // one record before it rotates.
  if (FFile.Position() < FMaxLogSize.load()) return;
  std::error_code ec;
  // Finds the first free number n; files 1..n-1 then move to 2..n, highest first, so none is
  // overwritten.
  int n = 1;
  while (fs::exists(RotatedFileName(n), ec)) ++n;
  for (int k = n; k >= 2; --k) {
    fs::rename(RotatedFileName(k - 1), RotatedFileName(k), ec);
    // A failed rename stops rotation; the file stays open, and the next line tries again.
    if (ec) return;
  }
  const std::string file = FFile.GetFilename();
  FFile.SetActive(false);
  if (FCompress.load()) {
    // On a failed zip the file stays closed and keeps its content.
    if (!ZipFile(file, RotatedFileName(1))) return;
    // The file is emptied in place, so the next open reuses the same path at offset 0.
    fs::resize_file(file, 0, ec);
  } else {
    fs::rename(file, RotatedFileName(1), ec);
  }
  try {
    FFile.SetActive(true);
  } catch (const std::exception&) {
    // stays closed: the next batch opens it again
  }
}

}  // namespace kvx
