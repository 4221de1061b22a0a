#pragma once
// Lower-casing of UTF-8 text by the C library's Unicode tables (the C.UTF-8 locale), whatever
// the process's own locale. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace kvx {

// Every character lower-cased; bytes that are not valid UTF-8 pass unchanged.
std::string KVXLowerCase(std::string_view AText);

// The first ACount characters (code points) of AText; the whole text when it is shorter.
std::string KVXTruncateCodePoints(std::string_view AText, size_t ACount);

}  // namespace kvx
