#pragma once
// Puts the fragments of each sender back together. Any thread: the fragments of one priority
// class must arrive in their sending order.

#include <cstdint>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXMsgCat : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C95D6C8D-E2A2-4FAA-A9B0-59C6552FFA37}");
  // A whole message when AMsg completes one, AMsg itself when it is no fragment, else empty
  // (nothing complete yet, or a fragment of an unknown session, which is dropped).
  virtual TKVXBytes HandleMsg(TKVXBytes AMsg, int32_t ASessionId) = 0;
  virtual void AddSession(int32_t ASessionId) = 0;
  virtual void RemoveSession(int32_t ASessionId) = 0;
};

}  // namespace kvx
