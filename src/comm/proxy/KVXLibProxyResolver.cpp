/*
 * Wraps one libproxy factory behind the resolver interface: NewLibProxyResolver creates the
 * factory and gives it to the object, whose destructor frees it, and each lookup copies libproxy's
 * answer into strings.
 */
#include "comm/proxy/KVXLibProxyResolver.h"

#include <proxy.h>

#include <memory>

namespace kvx {

namespace {

class TKVXLibProxyResolver : public TKVXInterfacedObject, public IKVXAutoProxyResolver {
 public:
  explicit TKVXLibProxyResolver(pxProxyFactory* AFactory) : FFactory(AFactory) {}

  bool GetProxies(const std::string& AURL, std::vector<std::string>& AProxies) override {
    AProxies.clear();
    // The answer is a null-terminated array of strings, freed with libproxy's own call on every
    // exit path, including when copying throws.
    const std::unique_ptr<char*, void (*)(char**)> proxies(
        px_proxy_factory_get_proxies(FFactory, AURL.c_str()), px_proxy_factory_free_proxies);
    if (!proxies) return false;
    for (char** p = proxies.get(); *p; ++p) AProxies.emplace_back(*p);
    return true;
  }

 protected:
  ~TKVXLibProxyResolver() override { px_proxy_factory_free(FFactory); }

 private:
  pxProxyFactory* const FFactory;
};

}  // namespace

TKVXPtr<IKVXAutoProxyResolver> NewLibProxyResolver() {
  pxProxyFactory* factory = px_proxy_factory_new();
  if (!factory) return nullptr;
  return MakeKVX<TKVXLibProxyResolver>(factory);
}

}  // namespace kvx
