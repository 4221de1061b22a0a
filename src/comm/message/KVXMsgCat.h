#pragma once
// Puts the fragments of each sender back together. Any thread: the fragments of one priority
// class must arrive in their sending order.

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

// The largest message reassembled by default; a longer one is dropped with a warning.
constexpr size_t CDefaultMaxReassemblySize = 16 * 1024 * 1024;

class IKVXMsgCat : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C95D6C8D-E2A2-4FAA-A9B0-59C6552FFA37}");
  // A whole message when AMsg completes one, AMsg itself when it is no fragment, else empty
  // (nothing complete yet, or a fragment of an unknown session, which is dropped).
  virtual TKVXBytes HandleMsg(TKVXBytes AMsg, int32_t ASessionId) = 0;
  virtual void AddSession(int32_t ASessionId) = 0;
  virtual void RemoveSession(int32_t ASessionId) = 0;
  // As HandleMsg, for a packet in a buffer the caller reuses (a packet that is no fragment is
  // returned as a copy).
  virtual TKVXBytes HandlePacket(std::span<const uint8_t> AMsg, int32_t ASessionId) = 0;
};

}  // namespace kvx
