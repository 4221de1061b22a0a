#pragma once
// A damaged file may be the user's only copy of settings that did not parse: before anything
// writes over it, moves it away or deletes it, a copy is kept beside it as
// "<file>.damaged-<UTC time>". A copy is never overwritten; the newest three are kept.
// One thread at a time per file.

#include <cstddef>
#include <string>

namespace kvx {

inline constexpr size_t KDamagedCopiesKept = 3;

// Copies AFile as it is now; returns the copy's path, or empty when the newest copy already
// holds these very bytes. Raises EKVXFileWriteError when no copy can be made, so the caller does
// not go on to overwrite the file.
std::string KeepDamagedCopy(const std::string& AFile);

}  // namespace kvx
