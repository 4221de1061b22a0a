#pragma once
// Whether a server entry's stored password is a remember-me token rather than a password. Any
// thread.

#include <string_view>

#include "config/credentials/KVXSecurePasswordStore.h"

namespace kvx {

// True for a value starting with "jwt:", "saml_remember_me:" or "oauth_token:", a "wc:" value
// once turned back for the entry's account. A "wc:" value that cannot be turned back (damaged,
// protected for another user) is no token: logged as a warning, never raised. The clear text
// lives in a secure string, wiped when the test is done.
bool StoredPasswordIsRememberMeToken(IKVXSecurePasswordStore& AStore, std::string_view ALogin,
                                     std::string_view AServerAddress,
                                     const TKVXSecureString& AStoredPassword);

}  // namespace kvx
