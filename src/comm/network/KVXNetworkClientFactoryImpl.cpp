/*
 * Creates clients from the creator table and runs each layer's registration. The factory hands
 * each creator an empty pointer and checks that it was filled.
 */
#include "comm/network/KVXNetworkClientFactoryImpl.h"

#include "comm/network/auto/KVXAutoNetworkClientImpl.h"
#include "comm/network/tcp/KVXTCPNetworkClientImpl.h"
#include "comm/network/tunnel/KVXHTTP1NetworkClientImpl.h"
#include "comm/network/websocket/KVXWebSocketNetworkClientImpl.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

TKVXPtr<IKVXNetworkClient> TKVXNetworkClientFactory::CreateNetworkClientFactory(
    TKVXNetworkLayer ANetworkLayer) {
  const TNetworkClientCreator creator = GetNetworkClientCreator(ANetworkLayer);
  // The creator is looked up on every call, so a layer registered later is found from then on.
  if (!creator)
    throw EKVXException::CreateFmt("Internal error: no support for network layer %s",
                                   NetworkLayerToString(ANetworkLayer));
  TKVXPtr<IKVXNetworkClient> client;
  // The creator fills the empty pointer; if it leaves the pointer empty, that is reported below
  // instead of returning a null client.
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
  RegisterTCPNetworkClient();
  RegisterWebSocketNetworkClient();
}

}  // namespace kvx
