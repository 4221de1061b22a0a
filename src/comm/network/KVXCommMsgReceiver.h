#pragma once
// The receiving end of a connection's comm messages: restores, parses and hands each packet to
// the gateway. Any thread once the key is set.

#include <cstdint>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

// False when the packet is no comm message; a malformed one raises EKVXException.
class IKVXCommMsgReceiver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{62135CD0-03DA-4828-8E10-5EA1969291B5}");
  virtual bool HandleMsg(TKVXBytes AMsg) = 0;
};

// The same for a side that knows the site a packet came from: a message claiming another source
// site raises EKVXUnAuthorizedUser and is relayed nowhere.
class IKVXCommSiteMsgReceiver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{543A25B9-433E-4907-9C2D-8CB286DDEA38}");
  virtual bool HandleSiteMsg(int32_t ASiteId, TKVXBytes AMsg) = 0;
};

}  // namespace kvx
