#pragma once
// The network client factory: a client of the asked layer from the creator table. Without state;
// any thread once the start has filled the table.

#include "comm/network/KVXNetworkClient.h"

namespace kvx {

class TKVXNetworkClientFactory : public TKVXInterfacedObject,
                                 public virtual IKVXNetworkClientFactory {
 public:
  TKVXPtr<IKVXNetworkClient> CreateNetworkClientFactory(TKVXNetworkLayer ANetworkLayer) override;
};

// The start-up's one registration of every layer's creator (nlMux has none). Each unit
// registers once however often this runs; call it before the first connection.
void RegisterNetworkClientCreators();

}  // namespace kvx
