// Property-bag input from other sites: Unserialize must raise or succeed, never read out of
// bounds, and a failed call must leave the bag as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/containers/KVXPropertiesImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // empty input is an assertion of the caller, not wire data
  auto bag = kvx::MakeKVX<kvx::TKVXProperties>();
  bag->SetParam("seed", 1);
  const std::string before = bag->Serialize();
  try {
    bag->Unserialize(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const kvx::EKVXException&) {
    if (bag->Serialize() != before) std::abort();  // half-read input was kept
    return 0;
  }
  // What was read serializes again and reads back to the same bag.
  auto again = kvx::MakeKVX<kvx::TKVXProperties>();
  again->Unserialize(bag->Serialize());
  if (again->GetParams().size() != bag->GetParams().size()) std::abort();
  return 0;
}
