#pragma once
// Waitable events of the system's own threads. Any thread.

#include <cstdint>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

constexpr uint32_t KVX_INFINITE = 0xFFFFFFFFu;

class IKVXEvent : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0E0A4F7C-5E0B-4C7B-9A0C-2B7C54C0C1E1}");
  virtual void SetEvent() = 0;
  virtual void ResetEvent() = 0;
  // Timeout in milliseconds; KVX_INFINITE waits without limit.
  virtual TKVXWaitResult WaitFor(uint32_t Timeout) = 0;
  virtual bool IsManualReset() = 0;
  // A process-unique number that names the event in log lines.
  virtual uint32_t GetHandle() = 0;
};

// A plain event, initially not signalled.
TKVXPtr<IKVXEvent> NewDelphiEvent(bool AManualReset);
// A counting event: each SetEvent lets exactly one wait-and-reset pass through.
TKVXPtr<IKVXEvent> NewCounterEvent();

}  // namespace kvx
