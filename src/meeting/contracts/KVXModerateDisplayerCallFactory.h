#pragma once
// Made by the in-meeting scene: the task that opens its moderation view. Declared without Qt so
// the connected-user list can attach it to a rights request; implemented in src/scenes. Main
// thread.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXThreadPoolTask;

class IKVXModerateDisplayerCallFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7C1F4D8B-2E5A-4B93-9C6D-3A4B5C6D7E82}");
  // A new task whose Execute shows the moderation view.
  virtual TKVXPtr<IKVXThreadPoolTask> CreateTask() = 0;
};

}  // namespace kvx
