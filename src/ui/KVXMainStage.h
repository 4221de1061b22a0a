#pragma once
// The main stage: the main window at its stored place, its stack of scenes and its transitions.
// Main thread only.

#include <vector>

#include "ui/KVXMainFormManager.h"
#include "ui/KVXStage.h"
#include "ui/KVXWindowPositionPersistence.h"

namespace kvx {

inline constexpr int KMainWindowDefaultWidth = 1500;
inline constexpr int KMainWindowDefaultHeight = 795;

// The union of the displays' bounds; empty without displays.
TKVXRect DesktopRect(const std::vector<TKVXDisplay>& ADisplays);

// A stored window keeps its size; its top-left corner wraps into the desktop modulo the
// desktop's width and height. Without displays the stored bounds stand.
TKVXRect WrapIntoDesktop(const TKVXRect& AStored, const TKVXRect& ADesktop);

// The bounds the main window opens at: the stored ones brought into the desktop, else
// 1500 x 795 at (0, 0).
TKVXRect MainWindowBounds(const TKVXPtr<IKVXWindowPositionPersistence>& APersistence,
                          const std::vector<TKVXDisplay>& ADisplays, TKVXWindowState& AState);

// Builds the main window (it becomes the application main form) and its stage, with slide
// transitions. Closing the window stores its position, then ends the program in order: through
// the application terminator when one is set, else by quitting the Qt main loop. The window is
// not shown yet. ADisplays nullptr asks Qt.
TKVXPtr<IKVXStageController> CreateMainStage(
    const TKVXPtr<IKVXGenericSceneFactory>& AGenericSceneFactory,
    const TKVXPtr<IKVXWindowPositionPersistence>& APersistence,
    const TKVXPtr<IKVXDisplays>& ADisplays = nullptr);

// Shows a stage's window in the state it was stored with.
void ShowMainStage(const TKVXPtr<IKVXStageController>& AStage, TKVXWindowState AState);

}  // namespace kvx
