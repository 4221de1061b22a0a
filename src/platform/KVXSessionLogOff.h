#pragma once
// Ends the user's desktop session through logind on the system bus. Any thread; the call blocks
// until logind answers (a few seconds at most).

#include <string>

namespace kvx {

// Asks logind to terminate this process's session (every process of the session gets SIGTERM,
// and logind kills what is still running once its stop time-out passes, hung programs included).
// logind offers no gentler log-off, so AForce changes only the log line. ASystemBusAddress empty:
// the system bus. False, logged, when the bus, the session or the call fails.
bool LogOffSession(bool AForce, const std::string& ASystemBusAddress = {});

}  // namespace kvx
