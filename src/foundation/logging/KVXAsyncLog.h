#pragma once
// Asynchronous log writing: slow sinks queue copies of records and write them on a thread of
// their own. AddLog from any thread; the callback runs on the writer's thread only.

#include <chrono>
#include <vector>

#include "foundation/logging/KVXLogItem.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXAsyncCallback : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B5E2C1D8-41A7-4F63-9C0B-7A8E3D6F2E44}");
  // A batch in arrival order; the callee may move records out of it.
  virtual void DoAsynchronousLog(std::vector<TLogItem>& AList) = 0;
};

class IKVXAsyncLog : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4A1F7E90-2C3B-4D85-B6E7-91D0C8A3F255}");
  virtual void AddLog(const TLogItem& AItem) = 0;
  // Calls the callback again (with an empty batch when nothing is pending) after ADelay; the
  // callback asks for it while it still holds records it could not write.
  virtual void RequestRetry(std::chrono::milliseconds ADelay) = 0;
  // Waits until every queued record is written and no retry is pending; false on time-out.
  virtual bool Flush(std::chrono::milliseconds ATimeout) = 0;
};

// A sink that writes on a thread of its own; the orderly exit waits for it.
class IKVXLogFlush : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1E7C3B52-98A4-4F0D-B3C6-5D2A0E8F4B77}");
  virtual bool Flush(std::chrono::milliseconds ATimeout) = 0;
};

}  // namespace kvx
