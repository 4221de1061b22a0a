/*
 * Converts the proxy password of config.ini between its clear and stored forms.
 * IniIsStoredPasswordForm recognises a stored value by its leading prefix. ProtectIniProxyPassword
 * encodes a clear value with a fresh password store under one fixed account name.
 * UnprotectIniProxyPassword decodes it back and turns the store's exceptions into
 * EKVXIniValueNotDecoded. Both results pass through ToIniText, which zero-fills its working string
 * once the secret text holds its own copy.
 */
#include "config/ini/KVXIniPasswordBridge.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "config/credentials/KVXSecurePasswordStoreImpl.h"
#include "config/ini/KVXIniConfigFunctions.h"
#include "foundation/reports/KVXBugReport.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

bool IniIsStoredPasswordForm(const TKVXIniSecureText& AValue) {
  static constexpr std::array<std::string_view, 9> prefixes = {
      "wc:",         "sha1:",  "tok:", "tok_unauthenticated:", "jwt:", "jwt_unauthenticated:",
      "scryptsha1:", "oauth:", "saml:"};
  const std::string text = AValue.ToString();
  // substr clamps to the text's length, so a value shorter than a prefix (such as "tok" against
  // "tok:") simply compares unequal.
  for (auto p : prefixes)
    if (std::string_view(text).substr(0, p.size()) == p) return true;
  return false;
}

bool IniPasswordProtectionAvailable() { return true; }

namespace {
constexpr std::string_view KProxyAccountName = "VCC proxy password";

TKVXIniSecureText ToIniText(std::string text) {
  TKVXIniSecureText value = TKVXIniSecureText::FromString(text);
  std::fill(text.begin(), text.end(), '\0');
  return value;
}
}  // namespace

TKVXIniSecureText ProtectIniProxyPassword(const TKVXIniSecureText& AValue) {
  // An empty value yields the stored form it carried as undecodable, so a form that was read but
  // could not be decoded is written back as it was.
  if (AValue.IsEmpty()) return TKVXIniSecureText::FromString(AValue.UndecodableForm());
  if (IniIsStoredPasswordForm(AValue)) return AValue;
  auto store = MakeKVX<TKVXSecurePasswordStore>();
  return ToIniText(
      store->EncodePassword(KProxyAccountName, TKVXSecureString::FromString(AValue.ToString()))
          .ToString());
}

TKVXIniSecureText UnprotectIniProxyPassword(const TKVXIniSecureText& AValue) {
  if (!IniIsStoredPasswordForm(AValue)) return AValue;
  auto store = MakeKVX<TKVXSecurePasswordStore>();
  // The caller logs a value that does not decode as a warning of its own.
  const TKVXExpectedRaises expected;
  try {
    return ToIniText(
        store->DecodePassword(KProxyAccountName, TKVXSecureString::FromString(AValue.ToString())));
  } catch (const EKVXException& e) {
    // The store's reasons name no part of the value.
    throw EKVXIniValueNotDecoded(e.what());
  }
}

void SetIniCryptProtectLocalMachine(bool AValue) {
  TKVXSecurePasswordStore::SetCryptProtectLocalMachine(AValue);
}

}  // namespace kvx
