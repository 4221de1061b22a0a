#pragma once
// The registry of content factories, by the type name a parameter declares. Any thread.

#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"

namespace kvx {

class TKVXGenericUnSerializedObjectFactory
    : public TKVXInterfacedObject,
      public virtual IKVXPluggableGenericUnserializedObjectFactory,
      public virtual IKVXGenericUnserializedObjectFactory {
 public:
  TKVXGenericUnSerializedObjectFactory();
  // Assertion "in" without a name.
  void RegisterFactory(const std::string& AInterfaceName,
                       const TKVXPtr<IKVXUnserializedObjectFactory>& AFactory) override;
  // Empty content (it comes from the network) raises EKVXRemoteCallError "sc".
  TKVXPtr<IKVXInterface> CreateObject(const std::string& AInterfaceName,
                                      const std::string& ASerializedContent) override;

 private:
  const TKVXPtr<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXUnserializedObjectFactory>>>
      FFactoryList;
};

}  // namespace kvx
