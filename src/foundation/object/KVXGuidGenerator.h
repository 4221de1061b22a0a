#pragma once
// New random identities: version 4 GUIDs from the operating system's random source. Any thread.

#include "foundation/object/KVXInterface.h"

namespace kvx {

// Raises EKVXException when no random bytes can be had.
TKVXGuid NewRandomGuid();

}  // namespace kvx
