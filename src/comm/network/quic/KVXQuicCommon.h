#pragma once
// What the QUIC network client shares with the QUIC library: the callback record (the library's
// own nc_callback), the log levels it reports, and the process-wide log callback with its
// threshold. The log callback runs on the library's loop threads; the rest is pure.

#include <cstdint>
#include <string>
#include <string_view>

#include <varnel_quic.h>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXProperties;

using nc_callback = ::nc_callback;

// Scoped: the names are common words.
enum class TLogLevel : uint8_t {
  Trace = 0,
  Debug = 1,
  Info = 2,
  Warning = 3,
  Error = 4,
  Quiche = 5
};
static_assert(int(TLogLevel::Trace) == NC_LOG_TRACE && int(TLogLevel::Quiche) == NC_LOG_QUICHE);

// "Trace" ... "Quiche"; the ordinal for a value outside the enumeration.
std::string LogLevelName(int32_t ALevel);
// The level of that name, ignoring case; Error for an empty or unknown name.
TLogLevel LogLevelFromName(std::string_view AName);
// The bag's "quicloglevel" as a level (Error when absent or unknown).
TLogLevel QuicLogThreshold(const TKVXPtr<IKVXProperties>& AParams);

// Writes a library line at debug level as "[QUIC: %-7s] %s" (message trimmed) unless its level
// is below AThreshold.
void LogQuicLine(TLogLevel AThreshold, int32_t ALevel, const char* AMessage);
// The callback given to networkclient_init: LogQuicLine with the threshold of the process's
// command line, read at its first call and kept for the run.
void QuicLogCallback(int32_t ALevel, const char* AMessage);

}  // namespace kvx
