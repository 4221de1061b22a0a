#pragma once
// Small text and number routines shared by several subsystems. Any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/containers/KVXBytes.h"

namespace kvx {

enum class TKVXProgramKind : uint8_t { pkServer, pkClient };

// Puts a double quote in front and at the end where there is none; texts shorter than two
// characters are returned unchanged.
std::string EnsureQuoted(std::string_view AText);
// True unless c is one of 'a' to 'z'.
bool IsNotLowerCaseChar(char c);
// Upper-case hex of the bytes from index 0 to ALast (ALast + 1 bytes), clamped to the data.
std::string BytesToHex(const TKVXBytes& AData, int ALast);
int SignOf(double x);
// The integer part plus the sign of the fraction: 2.1 gives 3, -2.1 gives -3, 2.0 gives 2.
int64_t RoundAwayFromZero(double x);
// The running program's full path without its extension.
std::string GetModuleNameNoExt();

}  // namespace kvx
