/*
 * Sets the container's injection strategy to explicit, then makes the common bindings under it.
 */
#include "client/KVXClientFactoryBindings.h"

#include "client/KVXCommonFactoryBindings.h"
#include "foundation/di/DIComponentManager.h"

namespace kvx {

void InitializeClientFactoryBindings() {
  TGDIComponentManager::GetFactory()->SetFactoryStrategy(TDIInjectionStrategy::Explicit);
  InitializeCommonFactoryBindings();
}

}  // namespace kvx
