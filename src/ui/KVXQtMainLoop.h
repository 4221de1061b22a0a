#pragma once
// The main loop of the GUI: procedures queued to it run as posted events of the Qt event loop,
// in posting order, never inside the call that queues them. Queue from any thread; create and
// destroy on the main thread, after the Qt application exists.

#include "foundation/mainthread/KVXMainLoop.h"

class QObject;

namespace kvx {

class TKVXQtMainLoop : public TKVXInterfacedObject, public virtual IKVXMainLoop {
 public:
  TKVXQtMainLoop();
  ~TKVXQtMainLoop() override;

  void Queue(TKVXProc AProc) override;

 private:
  QObject* FReceiver;  // lives on the main thread; its pending calls die with it
};

}  // namespace kvx
