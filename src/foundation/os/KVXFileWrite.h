#pragma once
// The one way the program writes and moves files, so an interrupted write never leaves half a file
// and a failed move never loses the old one. Stateless; any thread (callers serialise their own
// use of one file).

#include <sys/types.h>

#include <string>
#include <string_view>

#include "foundation/reports/KVXException.h"

namespace kvx {

// The step that failed: the file could not be made at all, or making it went wrong later.
enum class TKVXFileWriteStep { Create, Write, Read, Remove };

class EKVXFileWriteError : public EKVXException {
 public:
  EKVXFileWriteError(std::string_view AText, int AErrno, TKVXFileWriteStep AStep)
      : EKVXException(AText), FErrno(AErrno), FStep(AStep) {}
  int Errno() const noexcept { return FErrno; }
  TKVXFileWriteStep Step() const noexcept { return FStep; }

 private:
  int FErrno;
  TKVXFileWriteStep FStep;
};

struct TKVXWriteFileOptions {
  // Mode of a new file (before the umask); an existing target keeps its own mode.
  mode_t Mode = 0666;
  // Links the new file in place instead of renaming over the target: an existing target wins
  // (two processes making one key file agree on the first one made).
  bool KeepExisting = false;
};

// Writes ABytes to a unique temporary file beside APath, syncs it, then renames it over APath.
// Raises EKVXFileWriteError; the target is untouched on any failure. Returns false only when
// KeepExisting found a target already there.
bool WriteFileReplacing(const std::string& APath, std::string_view ABytes,
                        const TKVXWriteFileOptions& AOptions = {});

// A regular file (links followed); false for an empty name and on any error.
bool FileExists(const std::string& AFile);

// Moves ASource over ATarget (atomically within one file system); nothing when ASource is missing.
// Across file systems the target is replaced only once the source has been moved aside in its own
// folder, which proves it can be removed. Raises EKVXFileWriteError; on failure both files are as
// they were.
void MoveFileReplacing(const std::string& ASource, const std::string& ATarget);

}  // namespace kvx
