#pragma once
// The version rules that pick where older layouts of config.ini kept a key ("< 17.1.0",
// "= 17.1.0", ">= 17.0.3 & < 17.1.0"). A file's layout is named by a protocol version, compared by
// major, minor and patch. Any thread.

#include <string_view>

#include "foundation/text/KVXProgramVersion.h"

namespace kvx {

// major.minor.patch as a protocol version (Major is major * 10 + minor, Minor the patch).
inline TKVXProtocolVersion IniVersion(unsigned AMajor, unsigned AMinor, unsigned APatch) {
  return TKVXProtocolVersion(0, uint16_t(AMajor * 10 + AMinor), uint16_t(APatch));
}

// The layout boundary: files below it keep many keys in [Config].
inline TKVXProtocolVersion IniLayout1710() { return IniVersion(17, 1, 0); }

// Evaluates a rule against AVersion. Terms are comparisons ("<", "<=", "<>", "=", ">", ">="
// with a version literal), "&" and "|" with the next term, and "(" ... ")". A literal that does
// not read back as written ends the evaluation with the result reached so far.
bool MatchVersionRule(std::string_view ARule, const TKVXProtocolVersion& AVersion);

}  // namespace kvx
