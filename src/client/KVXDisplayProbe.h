#pragma once
// Whether the display the Qt front end would open can be reached. The Qt platform plugin ends
// the process when its display is gone (a DISPLAY without a server, the forwarded port of an
// ssh session that ended), so the start asks first. Main thread, before the Qt application.

#include <string>

namespace kvx {

// True when the platform Qt will use is reachable, or is one without a display server
// ("offscreen", "minimal", ...). False with ADisplay naming the display that is not.
bool DisplayReachable(std::string& ADisplay);

}  // namespace kvx
