#pragma once
// The main loop as core code sees it: a queue of procedures that run later on the main thread,
// in posting order, never inside the call that posts them. The GUI puts the UI toolkit's event
// loop behind it; headless programs and tests run TKVXHeadlessMainLoop. Any thread.

#include <functional>

#include "foundation/object/KVXInterface.h"

namespace kvx {

using TKVXProc = std::function<void()>;

class IKVXMainLoop : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7C3B2A10-9D44-4E0F-8E61-3B2E5A9C7D01}");
  // Runs AProc on a later turn of the main loop; never inline, also when posted on the main thread.
  virtual void Queue(TKVXProc AProc) = 0;
  // Moves every procedure still queued to ANext, in order, and sends later Queue calls there, so
  // a loop that replaces this one loses nothing posted before or during the change. nullptr:
  // the loop is installed again and keeps what is queued to it from now on.
  virtual void HandOver(const TKVXPtr<IKVXMainLoop>& ANext) = 0;
};

// The process's main loop; a headless loop until the UI installs its own. The new loop takes
// over what the previous one still holds; nullptr restores a fresh headless loop.
TKVXPtr<IKVXMainLoop> GlobalMainLoop();
void SetGlobalMainLoop(TKVXPtr<IKVXMainLoop> ALoop);

inline void QueueInMainThread(TKVXProc AProc) { GlobalMainLoop()->Queue(std::move(AProc)); }

// Runs AProc on the main thread and waits for its end (directly when called there); an exception
// of AProc is raised again in the caller.
void SynchronizeInMainThread(const TKVXProc& AProc);

}  // namespace kvx
