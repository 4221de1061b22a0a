/*
 * Logs off by opening the system bus, finding this process's logind session and calling Terminate
 * on that session object.
 */
#include "platform/KVXSessionLogOff.h"

#include <cstring>

#include "foundation/reports/KVXUtilsHooks.h"
#include "platform/KVXSdBusHandles.h"

namespace kvx {

bool LogOffSession(bool AForce, const std::string& ASystemBusAddress) {
  sd_bus* opened = nullptr;
  // r is a negative errno, so -r gives strerror its number.
  const int r = OpenSdBus(ASystemBusAddress, true, &opened);
  if (r < 0) {
    UtilsLogError(nullptr, "Log-off: no system bus (%s)", std::strerror(-r));
    return false;
  }
  const TSdBus bus(opened);
  const std::string session = LogindOwnSessionPath(bus.get());
  if (session.empty()) {
    UtilsLogError(nullptr, "%s", "Log-off: this process belongs to no login session");
    return false;
  }
  UtilsLogInfo(nullptr, "Log-off%s: terminating session %s", AForce ? " (forced)" : "", session);
  TSdBusError error;
  // Terminate takes no arguments, hence the empty signature and no reply kept.
  if (sd_bus_call_method(bus.get(), LogindService, session.c_str(), LogindSession, "Terminate",
                         error.Get(), nullptr, "") < 0) {
    UtilsLogError(nullptr, "Log-off: logind refused to terminate %s: %s", session,
                  error.Message() ? error.Message() : "no reason given");
    return false;
  }
  return true;
}

}  // namespace kvx
