#pragma once
// The fragment reassembler: per session and priority class one buffer that the fragments are
// appended to, under one lock.

#include <unordered_map>

#include "comm/message/KVXMsgCat.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

class TKVXMsgCat : public TKVXInterfacedObject, public IKVXMsgCat {
 public:
  // The most a new message reserves from the size of the one before it.
  static constexpr size_t CMaxReservedStart = 64 * 1024;

  // ALock is required. A message that would grow past AMaxMsgSize bytes is dropped with one
  // warning, with the rest of its fragments.
  explicit TKVXMsgCat(TKVXPtr<IKVXLockable> ALock, size_t AMaxMsgSize = CDefaultMaxReassemblySize);

  TKVXBytes HandleMsg(TKVXBytes AMsg, int32_t ASessionId) override;
  void AddSession(int32_t ASessionId) override;
  void RemoveSession(int32_t ASessionId) override;
  TKVXBytes HandlePacket(std::span<const uint8_t> AMsg, int32_t ASessionId) override;

 private:
  // One message being put together.
  struct TAssembly {
    TKVXBytes Buffer;
    size_t LastLength = 0;    // of the previous message: the room reserved for the next one
    bool Discarding = false;  // dropping the fragments of an oversized message up to its last
  };
  struct TSession {
    TAssembly Normal;
    TAssembly High;
  };

  static bool IsFragment(std::span<const uint8_t> AMsg);
  TKVXBytes Append(std::span<const uint8_t> AFragment, int32_t ASessionId);
  void Grow(TAssembly& AAssembly, size_t ANeeded) const;

  std::unordered_map<int32_t, TSession> FSessions;
  const size_t FMaxMsgSize;
  const TKVXPtr<IKVXLockable> FLock;
};

}  // namespace kvx
