#pragma once
// The typed lookup of a named interface in the application context. Any thread.

#include <string>

#include "foundation/di/KVXApplicationContext.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

// Asserts a context ("c"); AIntf holds the named interface as I, or nothing when the name is
// free or its interface does not support I.
template <class I>
bool GetApplicationContextObject(const TKVXPtr<IKVXApplicationContext>& AContext,
                                 const std::string& AName, TKVXPtr<I>& AIntf) {
  KVX_ASSERT(AContext, "c");
  AIntf = nullptr;
  return Supports<I>(AContext->GetContextObjectIntf(AName), AIntf);
}

}  // namespace kvx
