#include "comm/remote/KVXPropertiesFactory.h"

#include "foundation/containers/KVXPropertiesImpl.h"

namespace kvx {

TKVXPtr<IKVXInterface> TKVXPropertiesFactory::CreateObject(const std::string& AContent) {
  const auto bag = MakeKVX<TKVXProperties>();
  bag->Unserialize(AContent);
  return TKVXPtr<IKVXInterface>(bag);
}

TKVXGuid TKVXPropertiesFactory::GetGUID() { return IKVXProperties::IID; }

}  // namespace kvx
