#pragma once
// Rebuilds a property bag received by content ("IKVXProperties"). Any thread.

#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {

KVX_CONTENT_INTERFACE(IKVXProperties);

class TKVXPropertiesFactory : public TKVXInterfacedObject,
                              public virtual IKVXUnserializedObjectFactory {
 public:
  // Malformed content raises (the bag's own checks): the call that carried it is lost.
  TKVXPtr<IKVXInterface> CreateObject(const std::string& AContent) override;
  TKVXGuid GetGUID() override;
};

}  // namespace kvx
