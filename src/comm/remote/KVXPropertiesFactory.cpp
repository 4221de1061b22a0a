/*
 * Rebuilds a received property bag: a new bag from NewProperties reads the content through its
 * IKVXSerializable side and is returned as a plain interface.
 */
#include "comm/remote/KVXPropertiesFactory.h"

#include "foundation/object/KVXSerializable.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXPtr<IKVXInterface> TKVXPropertiesFactory::CreateObject(const std::string& AContent) {
  const TKVXPtr<IKVXProperties> bag = NewProperties().Properties();
  const auto serializable = Supports<IKVXSerializable>(bag);
  KVX_ASSERT(serializable, "ser");
  serializable->Unserialize(AContent);
  return TKVXPtr<IKVXInterface>(bag);
}

TKVXGuid TKVXPropertiesFactory::GetGUID() { return IKVXProperties::IID; }

}  // namespace kvx
