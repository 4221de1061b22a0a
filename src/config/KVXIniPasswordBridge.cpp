/*
 * Decides how a proxy password reaches config.ini when no password store is available. Values
 * already in a stored form pass unchanged, while a clear one is dropped with a single warning per
 * process.
 */
#include "config/KVXIniPasswordBridge.h"

#include <array>
#include <atomic>
#include <string_view>

#include "foundation/KVXUtilsHooks.h"

namespace kvx {

namespace {
std::atomic<bool> GLocalMachine{false};
}

bool IniIsStoredPasswordForm(const TKVXIniSecureText& AValue) {
  static constexpr std::array<std::string_view, 9> prefixes = {
      "wc:",         "sha1:",  "tok:", "tok_unauthenticated:", "jwt:", "jwt_unauthenticated:",
      "scryptsha1:", "oauth:", "saml:"};
  const std::string text = AValue.ToString();
  // Prefix match: "jwt:abc" matches, while "jwtabc" and an empty text do not. For a shorter text,
  // substr yields a shorter view that cannot equal the prefix.
  for (auto p : prefixes)
    if (std::string_view(text).substr(0, p.size()) == p) return true;
  return false;
}

bool IniPasswordProtectionAvailable() { return false; }

TKVXIniSecureText ProtectIniProxyPassword(const TKVXIniSecureText& AValue) {
  if (AValue.IsEmpty() || IniIsStoredPasswordForm(AValue)) return AValue;
  // Without the password store a clear password is not written at all rather than in the clear.
  static std::atomic<bool> warned{false};
  // exchange returns the previous flag, so only the first call in the process logs.
  if (!warned.exchange(true))
    GlobalUtilsLog()->LogWarning(nullptr,
                                 "config.ini: no password store, the proxy password is not saved");
  return {};
}

TKVXIniSecureText UnprotectIniProxyPassword(const TKVXIniSecureText& AValue) { return AValue; }

void SetIniCryptProtectLocalMachine(bool AValue) { GLocalMachine.store(AValue); }

}  // namespace kvx
