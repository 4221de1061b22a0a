#pragma once
// The main loop of the GUI: procedures queued to it run as posted events of the Qt event loop,
// in posting order, never inside the call that queues them. Queue from any thread; create and
// destroy on the main thread, after the Qt application exists.

#include <deque>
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
  void RunOne();

  QObject* FReceiver;  // lives on the main thread; its posted events die with it
  // The procedures themselves wait here, one posted event each, so a hand-over can take them.
  std::mutex FLock;
  std::deque<TKVXProc> FQueue;
  TKVXPtr<IKVXMainLoop> FNext;
};

}  // namespace kvx
