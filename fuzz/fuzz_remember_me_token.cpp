// A server entry's stored password, as the configuration file gave it, tested for a remember-me
// token: never raises; a value that is not in the protected form is a token exactly when it
// carries a token prefix; a protected value is a token exactly when its clear text is one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/credentials/KVXDataProtection.h"
#include "config/credentials/KVXRememberMeToken.h"
#include "config/credentials/KVXSecurePasswordStoreImpl.h"

namespace {

constexpr std::string_view KFuzzLogin = "user";
constexpr std::string_view KFuzzServer = "https://meet.example";

// The protection key lives in a folder of the fuzzer's own, never in the user's configuration.
kvx::IKVXSecurePasswordStore& FuzzPasswordStore() {
  static kvx::TKVXPtr<kvx::IKVXSecurePasswordStore> store = [] {
    static char folder[] = "/tmp/fuzz_remember_me_tokenXXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    return kvx::TKVXPtr<kvx::IKVXSecurePasswordStore>(kvx::MakeKVX<kvx::TKVXSecurePasswordStore>(
        kvx::MakeKVX<kvx::TKVXFileKeyDataProtection>(folder)));
  }();
  return *store;
}

bool HasTokenPrefix(std::string_view AText) {
  for (std::string_view prefix : {"jwt:", "saml_remember_me:", "oauth_token:"})
    if (AText.substr(0, prefix.size()) == prefix) return true;
  return false;
}

bool IsToken(const kvx::TKVXSecureString& AStored) {
  return kvx::StoredPasswordIsRememberMeToken(FuzzPasswordStore(), KFuzzLogin, KFuzzServer,
                                              AStored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const kvx::TKVXSecureString stored = kvx::TKVXSecureString::FromString(text);
  if (text.rfind("wc:", 0) != 0 && IsToken(stored) != HasTokenPrefix(text)) std::abort();
  if (text.rfind("wc:", 0) == 0) IsToken(stored);  // damaged forms: no raise

  // The same text protected for the entry's account is told apart by its clear text.
  const kvx::TKVXSecureString protectedForm =
      FuzzPasswordStore().EncodePassword(kvx::PasswordAccountName(KFuzzLogin, KFuzzServer), stored);
  if (!text.empty() && IsToken(protectedForm) != HasTokenPrefix(text)) std::abort();
  return 0;
}
