#pragma once
// The main loop of the GUI: procedures queued to it run as posted events of the Qt event loop,
// in posting order, never inside the call that queues them. Queue from any thread; create and
// destroy on the main thread, after the Qt application exists.

#include <deque>
#include <memory>
#include <mutex>

#include "foundation/mainthread/KVXMainLoop.h"

class QObject;

namespace kvx {

class TKVXQtMainLoop : public TKVXInterfacedObject, public virtual IKVXMainLoop {
 public:
  TKVXQtMainLoop();
  ~TKVXQtMainLoop() override;

  void Queue(TKVXProc AProc) override;
  void HandOver(const TKVXPtr<IKVXMainLoop>& ANext) override;

 private:
  struct TSlot {
    TKVXProc Proc;  // empty once run or handed over
  };
  void Run(const std::shared_ptr<TSlot>& ASlot);

  QObject* FReceiver;  // lives on the main thread; its posted events die with it
  // Each procedure travels in its posted event (Qt owns it, so a procedure that holds this loop
  // makes no ring); the loop only watches them in order, so a hand-over can take them out.
  std::mutex FLock;
  std::deque<std::weak_ptr<TSlot>> FPending;
  TKVXPtr<IKVXMainLoop> FNext;
};

}  // namespace kvx
