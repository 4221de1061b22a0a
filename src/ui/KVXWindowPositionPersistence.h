#pragma once
// Where the main window was: stored in the "Window" section of config.ini. Main thread only.

#include "foundation/logging/KVXLogging.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

class IKVXWindowPositionPersistence : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F80}");
  // False when no position is stored (a negative width or height).
  virtual bool Read(TKVXRect& ARect, TKVXWindowState& AWindowState) = 0;
  // Stores the application main form's bounds and state and saves config.ini.
  virtual void Write() = 0;
};

}  // namespace kvx
