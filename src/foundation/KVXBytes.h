#pragma once
// The byte array of the comm layer and of buffers.

#include <cstdint>
#include <vector>

namespace kvx {

using TKVXBytes = std::vector<uint8_t>;

}  // namespace kvx
