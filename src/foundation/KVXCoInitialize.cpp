/*
 * Creates a new automatic initializer object on every call.
 */
#include "foundation/KVXCoInitialize.h"

namespace kvx {

TKVXPtr<IKVXAutoCoInitializer> NewAutoCoInitializer() { return MakeKVX<TKVXAutoCoInitializer>(); }

}  // namespace kvx
