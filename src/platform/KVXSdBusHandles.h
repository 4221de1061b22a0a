#pragma once
// Owning handles of sd-bus objects and the logind names and look-ups the platform units share.
// Included by .cpp files only.

#include <systemd/sd-bus.h>

#include <string>

#include "foundation/object/KVXCHandle.h"

namespace kvx {

using TSdBus = TKVXCHandle<sd_bus, sd_bus_unref>;
using TSdBusMessage = TKVXCHandle<sd_bus_message, sd_bus_message_unref>;

// A call's error, freed with it.
struct TSdBusError {
  sd_bus_error Error = SD_BUS_ERROR_NULL;
  TSdBusError() = default;
  ~TSdBusError() { sd_bus_error_free(&Error); }
  TSdBusError(const TSdBusError&) = delete;
  TSdBusError& operator=(const TSdBusError&) = delete;
  sd_bus_error* Get() { return &Error; }
  // Frees the previous error so the struct can take another call's.
  void Clear() { sd_bus_error_free(&Error); }
  const char* Message() const { return Error.message; }
};

constexpr const char* LogindService = "org.freedesktop.login1";
constexpr const char* LogindPath = "/org/freedesktop/login1";
constexpr const char* LogindManager = "org.freedesktop.login1.Manager";
constexpr const char* LogindSession = "org.freedesktop.login1.Session";

// Opens a client connection: the default system or user bus, or the one at AAddress. A negative
// errno value on failure.
int OpenSdBus(const std::string& AAddress, bool ASystem, sd_bus** ABus);

// The logind session of this process, else the one named by XDG_SESSION_ID; empty when neither.
std::string LogindOwnSessionPath(sd_bus* ABus);

}  // namespace kvx
