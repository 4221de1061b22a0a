#pragma once
// Stored password forms, told by their prefix, and the service that protects a clear password
// into its "wc:" form and back. Any thread.
//
//   "wc:"   protected for the current user (Base64 of the protection blob); decodes to the clear
//           password
//   "enc:"  Base64 of the clear password, a transport form for the server; not decoded
//   "sha1:", "tok:", "tok_unauthenticated:", "jwt:", "jwt_unauthenticated:", "scryptsha1:",
//   "oauth:", "saml:"  credential forms of the sign-in code, opaque here
//   anything else: a clear password

#include <string>
#include <string_view>

#include "config/credentials/KVXSecureString.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

inline constexpr std::string_view SProtectedPasswordPrefix = "wc:";
inline constexpr std::string_view SBase64PasswordPrefix = "enc:";

class IKVXSecurePasswordStore : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{AB33D73C-4763-49DB-91C7-39AB189C6FF7}");
  // The "wc:" form of APassword (UTF-8 text); empty for an empty password.
  virtual TKVXSecureString EncodePassword(std::string_view AAccountName,
                                          const TKVXSecureString& APassword) = 0;
  // The clear password of a "wc:" value; any other value is returned as it is. The result is a
  // clear text the caller must wipe (TKVXSecureString::Wipe). A "wc:" value that cannot be
  // turned back (damaged, protected for another user) raises.
  virtual std::string DecodePassword(std::string_view AAccountName,
                                     const TKVXSecureString& APassword) = 0;
  // The "enc:" form; a value already in it is returned as it is.
  virtual TKVXSecureString EncodeBase64(const TKVXSecureString& APassword) = 0;
};

// A store over the process's default protection.
TKVXPtr<IKVXSecurePasswordStore> NewSecurePasswordStore();

// True for the forms that are not clear passwords ("enc:" is not one of them).
bool IsStoredPasswordForm(const TKVXSecureString& APassword);
// The account under which a user's password is protected: the login.
std::string PasswordAccountName(std::string_view ALogin, std::string_view AServerAddress);

// DecodePassword without a clear text left behind: the result as a secure string.
TKVXSecureString DecodeStoredPassword(IKVXSecurePasswordStore& AStore,
                                      std::string_view AAccountName,
                                      const TKVXSecureString& APassword);

}  // namespace kvx
