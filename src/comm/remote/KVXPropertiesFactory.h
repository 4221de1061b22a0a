#pragma once
// Rebuilds a property bag received by content ("IKVXProperties"). Any thread.

#include "comm/remote/KVXCommRemoteInterfaces.h"
#include "comm/remote/KVXRemoteSerialization.h"

namespace kvx {

class TKVXPropertiesFactory : public TKVXInterfacedObject,
                              public virtual IKVXUnserializedObjectFactory {
 public:
  // Malformed content raises (the bag's own checks): the call that carried it is lost.
  TKVXPtr<IKVXInterface> CreateObject(const std::string& AContent) override;
  TKVXGuid GetGUID() override;
};

}  // namespace kvx
