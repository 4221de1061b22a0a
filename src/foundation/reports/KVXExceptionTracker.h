#pragma once
// The hook every C++ raise passes through before unwinding starts. Any thread.

#include <typeinfo>

namespace kvx {

// AObject is the thrown object, AType its type; called on the raising thread.
using TKVXRaiseHook = void (*)(void* AObject, const std::type_info* AType);

void SetRaiseHook(TKVXRaiseHook AHook);  // nullptr: no hook

}  // namespace kvx
