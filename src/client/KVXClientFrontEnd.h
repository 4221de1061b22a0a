#pragma once
// What the start sequence needs of the user interface: the main loop, the main window and the
// few services the receiver of other instances calls. A client with a display gets the Qt one,
// a client without one (or started "/silent" or "/SubProcess") the headless one. Main thread.

#include <functional>
#include <string>

#include "foundation/di/KVXApplicationContext.h"
#include "ui/KVXStage.h"

namespace kvx {

class IKVXClientFrontEnd : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0B6E5D2A-7C41-4F93-8A1E-3D9C2B7F6E15}");
  // Runs the main loop until the program ends; AStart runs in its first turn. The exit code.
  virtual int Run(int& argc, char** argv, const std::function<void()>& AStart) = 0;
  // Ends Run with AExitCode on its next turn.
  virtual void Quit(int AExitCode) = 0;
  // After the application context exists: the main window with its title, when there is one.
  virtual void StartUI(const TKVXPtr<IKVXApplicationContext>& AContext,
                       const std::string& ATitle) = 0;
  // The main window's stage; nullptr without one.
  virtual TKVXPtr<IKVXStageController> GetMainStageController() = 0;
  virtual void BringToFront() = 0;
  // The clipboard's text; empty without one.
  virtual std::string ClipboardText() = 0;
};

TKVXPtr<IKVXClientFrontEnd> NewHeadlessFrontEnd();
TKVXPtr<IKVXClientFrontEnd> NewQtFrontEnd();

}  // namespace kvx
