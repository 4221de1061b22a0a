#pragma once
// Owning handles of sd-bus objects. Included by .cpp files only.

#include <systemd/sd-bus.h>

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

}  // namespace kvx
