#pragma once
// The result of a call that succeeded without a payload. Stateless, so its clone is itself.
// Any thread.

#include "webservices/errors/KVXWebServiceError.h"

namespace kvx {

class TKVXWebServiceSuccess : public TKVXInterfacedObject,
                              public virtual IKVXWebServiceSuccess,
                              public virtual IKVXCloneable {
 public:
  TKVXPtr<IKVXCloneable> Clone() override { return TKVXPtr<IKVXCloneable>(this); }
};

// A new success result, as the asynchronous calls return it.
inline TKVXPtr<IKVXInterface> WebServiceSuccess() { return MakeKVX<TKVXWebServiceSuccess>(); }

}  // namespace kvx
