/*
 * Clones any interface that supports IKVXCloneable and raises the invalid-cast error for anything
 * else.
 */
#include "foundation/object/KVXCloneable.h"

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {

TKVXPtr<IKVXCloneable> CloneInterface(const TKVXPtr<IKVXInterface>& Source) {
  auto cloneable = Supports<IKVXCloneable>(Source);
  if (!cloneable) throw EKVXInvalidCast(SInvalidCast);
  return cloneable->Clone();
}

}  // namespace kvx
