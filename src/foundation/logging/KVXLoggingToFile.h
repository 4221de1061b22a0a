#pragma once
// A log file writer: appends lines to one file, opened on demand. Not thread-safe; the file
// sink calls it under its file lock.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/reports/KVXException.h"

namespace kvx {

KVX_DECLARE_EXCEPTION(EKVXLogFileError, EKVXException);

class TIdLogFile {
 public:
  TIdLogFile() = default;
  virtual ~TIdLogFile();
  TIdLogFile(const TIdLogFile&) = delete;
  TIdLogFile& operator=(const TIdLogFile&) = delete;

  const std::string& GetFilename() const { return FFilename; }
  // Raises "Log file already open" while the file is open.
  virtual void SetFilename(std::string_view AFilename);

  // Opens (an existing file at its end, else a new one) or closes; opening raises on error.
  void SetActive(bool AActive);
  bool GetActive() const { return FFd >= 0; }

  // Writes the text as it is.
  virtual void WriteText(std::string_view AText);

  bool LogTime = true;      // kept, not used for output
  bool ReplaceCRLF = true;  // kept, not used for output

 protected:
  int FFd = -1;
  std::string FFilename;
};

// Keeps the write position and closes before a file-name change.
class TIdLogFileEx : public TIdLogFile {
 public:
  void SetFilename(std::string_view AFilename) override;
  void WriteText(std::string_view AText) override;
  // Flushes written data to the disk.
  void Sync();
  int64_t Position() const;
};

}  // namespace kvx
