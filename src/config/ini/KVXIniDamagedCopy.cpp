/*
 * Keeps a byte-for-byte copy of a file beside it, named after the file plus ".damaged-" and a UTC
 * stamp, and prunes old copies. KeepDamagedCopy reads the file and lists the existing copies. It
 * skips the copy when the newest one already holds the same bytes. Otherwise it writes a user-only
 * copy, then lists the copies again and deletes the oldest beyond KDamagedCopiesKept.
 */
#include "config/ini/KVXIniDamagedCopy.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "foundation/os/KVXFileWrite.h"

namespace kvx {

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  if (!in)
    throw EKVXFileWriteError("Cannot read \"" + AFile + "\"", errno, TKVXFileWriteStep::Read);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names that sort in the order the copies were made.
std::string Stamp() {
  const auto now = std::chrono::system_clock::now();
  const time_t secs = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the current second: 1234 ms since the epoch gives 234.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) %
                  std::chrono::seconds(1);
  struct tm utc {};
  gmtime_r(&secs, &utc);
  // Every field has a fixed width, so sorting names as text sorts them by time.
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms.count());
}

// The copies of AFile, oldest first.
std::vector<fs::path> Copies(const std::string& AFile) {
  const fs::path file(AFile);
  const std::string prefix = file.filename().string() + ".damaged-";
  std::vector<fs::path> copies;
  std::error_code ec;
  fs::path folder = file.parent_path();
  // A bare file name has an empty parent path, which is not a folder to list.
  if (folder.empty()) folder = ".";
  // A listing error ends the scan and keeps the copies found so far.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (const std::string name = it->path().filename().string();
        name.rfind(prefix, 0) == 0 && !name.ends_with(".tmp"))  // not a copy cut short
      copies.push_back(it->path());
  std::sort(copies.begin(), copies.end());
  return copies;
}

}  // namespace

std::string KeepDamagedCopy(const std::string& AFile) {
  const std::string bytes = ReadBytes(AFile);
  std::vector<fs::path> copies = Copies(AFile);
  if (!copies.empty() && ReadBytes(copies.back().string()) == bytes) return {};

  // The copy may hold stored passwords: only the user reads it.
  TKVXWriteFileOptions options;
  options.Mode = 0600;
  options.KeepExisting = true;
  const std::string base = AFile + ".damaged-" + Stamp();
  std::string copy = base;
  // While a write reports false, tries "<base>-2", then "<base>-3", and so on.
  for (int n = 2; !WriteFileReplacing(copy, bytes, options); ++n)
    copy = fmt::format("{}-{}", base, n);

  copies = Copies(AFile);
  // Written as i + K < size so the unsigned count never underflows. With five copies, indices 0
  // and 1 go.
  for (size_t i = 0; i + KDamagedCopiesKept < copies.size(); ++i) {
    std::error_code ec;
    // A failed removal is ignored.
    fs::remove(copies[i], ec);
  }
  return copy;
}

}  // namespace kvx
