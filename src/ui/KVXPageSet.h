#pragma once
// A set of pages that a stage's owner attaches to the stage and reads back. Main thread only.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXPageSet : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F20}");
};

}  // namespace kvx
