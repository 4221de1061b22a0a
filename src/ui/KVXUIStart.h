#pragma once
// How the program starts its user interface. Main thread only.

#include <functional>

#include "config/ini/KVXIniConfig.h"
#include "ui/KVXStage.h"

namespace kvx {

// True when a window system is at hand: DISPLAY or WAYLAND_DISPLAY set, or a Qt platform chosen
// through QT_QPA_PLATFORM.
bool KVXHasDisplay();

// Makes the Qt application, installs the Qt main loop as the process's main loop (the
// main-thread call manager posts its passes there from then on), calls AStart, and runs the
// event loop until QuitQtMainLoop or the orderly exit ends it. Then the main stage is flushed
// and finalized, the headless main loop comes back and the exit code is returned.
int RunQtMainLoop(int& argc, char** argv, const std::function<void()>& AStart);

// Ends RunQtMainLoop's event loop on its next turn.
void QuitQtMainLoop(int AExitCode = 0);

// Creates the scene registry, the window position persistence over AIniConfig and the main stage,
// and shows the main window with no scene yet. The stage lives until RunQtMainLoop returns.
TKVXPtr<IKVXStageController> ShowMainWindowWithEmptyStage(const TKVXPtr<IKVXIniConfig>& AIniConfig);

// The stage ShowMainWindowWithEmptyStage made, nullptr before and after.
TKVXPtr<IKVXStageController> GetMainStageController();

}  // namespace kvx
