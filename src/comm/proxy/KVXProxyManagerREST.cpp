#include "comm/proxy/KVXProxyManagerREST.h"

#include <memory>

#include "comm/tls/KVXClientSecureLayer.h"

namespace kvx {

TKVXProxyManagerREST::TKVXProxyManagerREST()
    : TKVXProxyManager(std::make_unique<TKVXClientSecureLayerCompat>()) {
  NoProtocolErrorException = true;
  WantProtocolErrorContent = true;
  MaxResponseBytes = MaxContentBytes;
  Request().Accept = AcceptText;
}

}  // namespace kvx
