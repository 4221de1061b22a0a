#pragma once
// The parameters of an authentication challenge (RFC 7235): name=value items separated by
// commas, a value a token or a quoted string with backslash escapes ("auth, auth-int" stays one
// value), and the quoting of values written back. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx {

using TKVXAuthParams = std::vector<std::pair<std::string, std::string>>;

// Items of AText (the challenge without its scheme word); items without "=" are skipped and an
// unterminated quoted string ends the list.
TKVXAuthParams ParseAuthParams(std::string_view AText);
// The value of AName (ASCII case ignored), if present.
std::optional<std::string> AuthParam(const TKVXAuthParams& AParams, std::string_view AName);
// AValue in double quotes, '"' and '\' escaped with a backslash.
std::string QuoteAuthValue(std::string_view AValue);
// The first challenge of AChallenges whose scheme is AScheme, without the scheme word; nothing
// when none is.
std::optional<std::string> ChallengeOf(const std::vector<std::string>& AChallenges,
                                       std::string_view AScheme);

}  // namespace kvx
