/*
 * Opens sd-bus connections and finds this process's logind session object path; TSdBus and
 * TSdBusMessage free what the calls hand out.
 */
#include "platform/KVXSdBusHandles.h"

#include <unistd.h>

#include <cstdlib>

namespace kvx {

int OpenSdBus(const std::string& AAddress, bool ASystem, sd_bus** ABus) {
  if (AAddress.empty()) return ASystem ? sd_bus_open_system(ABus) : sd_bus_open_user(ABus);
  sd_bus* made = nullptr;
  int r = sd_bus_new(&made);
  if (r < 0) return r;
  TSdBus bus(made);
  // On any failed step bus frees the half-made connection; only a started one is released to the
  // caller.
  if ((r = sd_bus_set_address(bus.get(), AAddress.c_str())) < 0 ||
      (r = sd_bus_set_bus_client(bus.get(), 1)) < 0 || (r = sd_bus_start(bus.get())) < 0)
    return r;
  *ABus = bus.release();
  return 0;
}

std::string LogindOwnSessionPath(sd_bus* ABus) {
  TSdBusError error;
  sd_bus_message* reply = nullptr;
  std::string path;
  if (sd_bus_call_method(ABus, LogindService, LogindPath, LogindManager, "GetSessionByPID",
                         error.Get(), &reply, "u", uint32_t(::getpid())) < 0) {
    // The failed call's error is freed before the fallback call reuses the struct.
    error.Clear();
    const char* id = std::getenv("XDG_SESSION_ID");
    if (id && *id)
      sd_bus_call_method(ABus, LogindService, LogindPath, LogindManager, "GetSession", error.Get(),
                         &reply, "s", id);
  }
  const TSdBusMessage owned(reply);
  const char* found = nullptr;
  if (reply && sd_bus_message_read(reply, "o", &found) >= 0 && found) path = found;
  return path;
}

}  // namespace kvx
