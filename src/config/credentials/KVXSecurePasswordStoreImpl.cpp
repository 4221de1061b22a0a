/*
 * Turns a clear password into the "wc:" form by running it through a data-protection object and
 * then Base64, and turns it back. Also builds the "enc:" Base64 form and tests for the stored-form
 * prefixes. The local-machine choice is one atomic shared by every instance and read at each
 * encoding. Each intermediate copy of a secret lives in a secure string or in an array wiped by
 * hand.
 */
#include "config/credentials/KVXSecurePasswordStoreImpl.h"

#include <array>
#include <atomic>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

constexpr uint32_t CRYPTPROTECT_LOCAL_MACHINE = 4;
// Holds either CRYPTPROTECT_LOCAL_MACHINE or 0, for all instances and threads.
std::atomic<uint32_t> GProtectFlags{0};

constexpr std::array<std::string_view, 9> StoredFormPrefixes = {
    "wc:",         "sha1:",  "tok:", "tok_unauthenticated:", "jwt:", "jwt_unauthenticated:",
    "scryptsha1:", "oauth:", "saml:"};

}  // namespace

bool IsStoredPasswordForm(const TKVXSecureString& APassword) {
  for (std::string_view prefix : StoredFormPrefixes)
    if (APassword.StartsWith(prefix)) return true;
  return false;
}

std::string PasswordAccountName(std::string_view ALogin, std::string_view) {
  return std::string(ALogin);
}

TKVXSecureString DecodeStoredPassword(IKVXSecurePasswordStore& AStore,
                                      std::string_view AAccountName,
                                      const TKVXSecureString& APassword) {
  // The clear std::string is a temporary, so the rvalue overload of FromString takes it and
  // overwrites it with '$' after copying.
  return TKVXSecureString::FromString(AStore.DecodePassword(AAccountName, APassword));
}

void TKVXSecurePasswordStore::SetCryptProtectLocalMachine(bool AValue) {
  GProtectFlags.exchange(AValue ? CRYPTPROTECT_LOCAL_MACHINE : 0);
}

bool TKVXSecurePasswordStore::GetCryptProtectLocalMachine() {
  return GProtectFlags.load() == CRYPTPROTECT_LOCAL_MACHINE;
}

TKVXPtr<IKVXDataProtection> TKVXSecurePasswordStore::Protection() const {
  return FProtection ? FProtection : DefaultDataProtection();
}

TKVXSecureString TKVXSecurePasswordStore::EncodePassword(std::string_view,
                                                         const TKVXSecureString& APassword) {
  // An empty password yields an empty value, not a bare "wc:".
  if (APassword.IsEmpty()) return {};
  const bool localMachine = GProtectFlags.load() == CRYPTPROTECT_LOCAL_MACHINE;
  if (localMachine)
    GlobalUtilsLog()->LogWarning(this, "Password is encrypted with local machine key");
  TKVXSecureString blob = TKVXSecureString::FromBytes(
      Protection()->Protect(APassword.Data(), APassword.Length(), localMachine));
  return TKVXSecureString::AddLeft(SProtectedPasswordPrefix, blob.ToBase64());
}

std::string TKVXSecurePasswordStore::DecodePassword(std::string_view,
                                                    const TKVXSecureString& APassword) {
  if (APassword.IsEmpty()) return {};
  // The prefix test is case-sensitive: any other value comes back as a plain copy, which the
  // caller still has to wipe.
  if (!APassword.StartsWith(SProtectedPasswordPrefix)) return APassword.ToString();
  // A malformed Base64 body throws from FromBase64 here, before the blob exists; the intermediate
  // secure strings wipe themselves.
  TKVXBytes blob =
      TKVXSecureString::FromString(APassword.View().substr(SProtectedPasswordPrefix.size()))
          .FromBase64()
          .ToBytes();
  // The blob is a plain array, so it is wiped by hand on both the returning and the throwing path.
  try {
    TKVXSecureString clear = Protection()->Unprotect(blob);
    WipeBytes(blob);
    return clear.ToString();
  } catch (...) {
    WipeBytes(blob);
    throw;
  }
}

TKVXSecureString TKVXSecurePasswordStore::EncodeBase64(const TKVXSecureString& APassword) {
  // Keeps the call idempotent; an empty password becomes just "enc:".
  if (APassword.StartsWith(SBase64PasswordPrefix)) return APassword;
  return TKVXSecureString::AddLeft(SBase64PasswordPrefix, APassword.ToBase64());
}

TKVXPtr<IKVXSecurePasswordStore> NewSecurePasswordStore() {
  return MakeKVX<TKVXSecurePasswordStore>();
}

}  // namespace kvx
