/*
 * Adapts the secure password store to the proxy settings' password interface and installs a
 * factory that makes a new adapter on each call, each adapter with its own store.
 */
#include "client/KVXClientPasswordStores.h"

#include "config/credentials/KVXSecurePasswordStoreImpl.h"
#include "config/legacy/KVXProxySettings.h"

namespace kvx {
namespace {

// The proxy settings' view of the password store: "wc:" in config.ini, the clear text in memory.
class TKVXProxyPasswordStore : public TKVXInterfacedObject, public IKVXProxyPasswordStore {
 public:
  TKVXIniSecureText EncodePassword(const std::string& AAccountName,
                                   const TKVXIniSecureText& APassword) override {
    // An empty password stays empty instead of going through the store.
    if (APassword.IsEmpty()) return {};
    std::string clear = APassword.ToString();
    TKVXSecureString secure = TKVXSecureString::FromString(std::move(clear));
    TKVXSecureString stored = FStore->EncodePassword(AAccountName, secure);
    return TKVXIniSecureText::FromString(stored.View());
  }
  std::string DecodePassword(const std::string& AAccountName,
                             const TKVXIniSecureText& AValue) override {
    // The stored text is wrapped as a secure string, and the store's decoded clear text is
    // returned.
    return FStore->DecodePassword(AAccountName, TKVXSecureString::FromString(AValue.ToString()));
  }

 private:
  TKVXPtr<IKVXSecurePasswordStore> FStore = MakeKVX<TKVXSecurePasswordStore>();
};

}  // namespace

void InstallClientPasswordStores() {
  SetProxyPasswordStoreFactory(
      [] { return TKVXPtr<IKVXProxyPasswordStore>(MakeKVX<TKVXProxyPasswordStore>()); });
}

}  // namespace kvx
