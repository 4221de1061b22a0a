/*
 * Tells remember-me tokens apart from passwords. A protected stored value is first decoded for the
 * entry's account, and the clear text is then tested against three token prefixes.
 */
#include "config/credentials/KVXRememberMeToken.h"

#include <exception>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

bool StoredPasswordIsRememberMeToken(IKVXSecurePasswordStore& AStore, std::string_view ALogin,
                                     std::string_view AServerAddress,
                                     const TKVXSecureString& AStoredPassword) {
  // An unprotected value is tested as stored.
  TKVXSecureString clear = AStoredPassword;
  if (AStoredPassword.StartsWith(SProtectedPasswordPrefix)) {
    try {
      clear = DecodeStoredPassword(AStore, PasswordAccountName(ALogin, AServerAddress),
                                   AStoredPassword);
    } catch (const std::exception&) {
      // Any std::exception from decoding is logged with only the address and the length, never the
      // value, and counts as no token.
      UtilsLogWarning(nullptr, "The stored password for %s could not be turned back (%d bytes)",
                      std::string(AServerAddress), int(AStoredPassword.Length()));
      return false;
    }
  }
  for (std::string_view prefix : {"jwt:", "saml_remember_me:", "oauth_token:"})
    if (clear.StartsWith(prefix)) return true;
  return false;
}

}  // namespace kvx
