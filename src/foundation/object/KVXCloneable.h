#pragma once
// The cloning contract: every result object handed from a worker thread to the main thread
// supports it.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXCloneable : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1DBB6F71-911E-4D44-87DA-08C84F000780}");
  // A new, independent object.
  virtual TKVXPtr<IKVXCloneable> Clone() = 0;
};

// Clone of Source through IKVXCloneable; a Source that does not support it raises
// EKVXException("Invalid class typecast").
TKVXPtr<IKVXCloneable> CloneInterface(const TKVXPtr<IKVXInterface>& Source);

}  // namespace kvx
