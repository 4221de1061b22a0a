#include "comm/network/KVXNetworkClientFactoryImpl.h"

#include "comm/network/KVXAutoNetworkClientImpl.h"
#include "comm/network/KVXHTTP1NetworkClientImpl.h"
#include "comm/network/KVXWebSocketNetworkClientImpl.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

TKVXPtr<IKVXNetworkClient> TKVXNetworkClientFactory::CreateNetworkClientFactory(
    TKVXNetworkLayer ANetworkLayer) {
  const TNetworkClientCreator creator = GetNetworkClientCreator(ANetworkLayer);
  if (!creator)
    throw EKVXException::CreateFmt("Internal error: no support for network layer %s",
                                   NetworkLayerToString(ANetworkLayer));
  TKVXPtr<IKVXNetworkClient> client;
  creator(client);
  if (!client)
    throw EKVXException::CreateFmt(
        "Internal error: Creator for network layer %s did not return a result !",
        NetworkLayerToString(ANetworkLayer));
  return client;
}

void RegisterNetworkClientCreators() {
  // The order of the program's start: the automatic client, QUIC, HTTP/1.x, TCP, WebSocket.
  RegisterAutoNetworkClient();
  RegisterHTTP1NetworkClient();
  RegisterWebSocketNetworkClient();
}

}  // namespace kvx
