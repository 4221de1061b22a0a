#pragma once
// Update programs left in the update folder of the program folder, run once at a start. Main
// thread.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXSelfUpdateManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5F1910B9-06C4-425D-99A2-0FBF38D6AB54}");
  // Starts every pending update program that may run, under a new name, without waiting.
  virtual void ExecuteUpdatePrograms() = 0;
};

// The update programs of the program folder's update folder (GetUpdateDir), then the folder goes.
// The start does not call it: here the system's package manager updates the client.
void RunPendingSelfUpdates();

}  // namespace kvx
