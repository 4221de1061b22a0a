/*
 * Splits a challenge's parameter text into name/value pairs in one forward scan over an index. It
 * also reads values back by name, quotes values for answers, and picks one scheme's challenge out
 * of several header values. The scheme word comes from ChallengeScheme in the registry code.
 */
#include "comm/http/auth/KVXHttpAuthParams.h"

#include "comm/http/auth/KVXHttpAuthentication.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TKVXAuthParams ParseAuthParams(std::string_view AText) {
  TKVXAuthParams result;
  size_t i = 0;
  const size_t n = AText.size();
  while (i < n) {
    while (i < n && (IsSpace(AText[i]) || AText[i] == ',')) ++i;
    const size_t nameStart = i;
    while (i < n && AText[i] != '=' && AText[i] != ',' && !IsSpace(AText[i])) ++i;
    std::string name(AText.substr(nameStart, i - nameStart));
    while (i < n && IsSpace(AText[i])) ++i;
    // In "realm=x, abc" the item "abc" has no "=", so it is passed over up to the next comma and
    // not recorded.
    if (i >= n || AText[i] != '=') {
      // A bare token (another scheme's word, a token68): skip to the next comma.
      while (i < n && AText[i] != ',') ++i;
      continue;
    }
    ++i;
    while (i < n && IsSpace(AText[i])) ++i;
    std::string value;
    if (i < n && AText[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        const char c = AText[i++];
        // A backslash takes the next character literally, so the quoted text a\"b yields a"b.
        if (c == '\\' && i < n) {
          value += AText[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value += c;
        }
      }
      // An unterminated quoted value drops that item and stops the parse. Items read before it
      // stay in the result.
      if (!closed) break;
    } else {
      const size_t valueStart = i;
      while (i < n && AText[i] != ',' && !IsSpace(AText[i])) ++i;
      value = AText.substr(valueStart, i - valueStart);
    }
    // An item with an empty name, such as "=x", is dropped. The skip below discards anything left
    // between the value and the next comma.
    if (!name.empty()) result.emplace_back(std::move(name), std::move(value));
    while (i < n && AText[i] != ',') ++i;
  }
  return result;
}

std::optional<std::string> AuthParam(const TKVXAuthParams& AParams, std::string_view AName) {
  for (const auto& [name, value] : AParams)
    if (SameTextAscii(name, AName)) return value;
  return std::nullopt;
}

std::string QuoteAuthValue(std::string_view AValue) {
  std::string result = "\"";
  for (char c : AValue) {
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  return result + "\"";
}

std::optional<std::string> ChallengeOf(const std::vector<std::string>& AChallenges,
                                       std::string_view AScheme) {
  for (const std::string& challenge : AChallenges) {
    const std::string scheme = ChallengeScheme(challenge);
    if (!SameTextAscii(scheme, AScheme)) continue;
    // The first occurrence of the scheme word is its leading one, because ChallengeScheme takes
    // the first non-blank word. What follows it is the parameter text.
    const size_t at = challenge.find(scheme) + scheme.size();
    std::string rest = challenge.substr(at);
    const size_t first = rest.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : rest.substr(first);
  }
  return std::nullopt;
}

}  // namespace kvx
