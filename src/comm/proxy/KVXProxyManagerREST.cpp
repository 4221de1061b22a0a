/*
 * Turns the proxy manager into a REST client that returns protocol errors with their content, caps
 * the size, and uses the compatible TLS layer.
 */
#include "comm/proxy/KVXProxyManagerREST.h"

#include <memory>

#include "comm/tls/KVXClientSecureLayer.h"

namespace kvx {

TKVXProxyManagerREST::TKVXProxyManagerREST() {
  NoProtocolErrorException = true;
  WantProtocolErrorContent = true;
  MaxResponseBytes = MaxContentBytes;
  // Replaces the layer the base constructor picked, whatever DeprecatedCiphers says.
  SetIOHandler(std::make_unique<TKVXClientSecureLayerCompat>());
  Request().Accept = AcceptText;
}

}  // namespace kvx
