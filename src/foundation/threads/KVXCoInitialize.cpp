/*
 * Each call returns a new guard of its own for the calling thread to hold and then release.
 */
#include "foundation/threads/KVXCoInitialize.h"

namespace kvx {

TKVXPtr<IKVXAutoCoInitializer> NewAutoCoInitializer() { return MakeKVX<TKVXAutoCoInitializer>(); }

}  // namespace kvx
