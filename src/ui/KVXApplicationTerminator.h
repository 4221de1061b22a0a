#pragma once
// The orderly end of the program. Main thread.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXApplicationTerminator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F81}");
  // Ends the program in order; the caller's flow does not go on.
  virtual void Terminate() = 0;
};

// nullptr until UI start-up stores one.
TKVXPtr<IKVXApplicationTerminator> GetApplicationTerminator();
void SetApplicationTerminator(TKVXPtr<IKVXApplicationTerminator> ATerminator);

}  // namespace kvx
