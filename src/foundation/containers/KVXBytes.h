#pragma once
// The byte array of the comm layer and of buffers.

#include <cstdint>
#include <memory>
#include <vector>

namespace kvx {

using TKVXBytes = std::vector<uint8_t>;

// A byte array shared between its holders, as views of it keep it alive: a view sees changes of
// its contents, and a holder that replaces its own array leaves the views on the old one.
using TKVXSharedBytes = std::shared_ptr<TKVXBytes>;

inline TKVXSharedBytes MakeSharedBytes(TKVXBytes ABytes) {
  return std::make_shared<TKVXBytes>(std::move(ABytes));
}

}  // namespace kvx
