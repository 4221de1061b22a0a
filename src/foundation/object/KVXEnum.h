#pragma once
// Enumerations shared by the meeting side of the client.

#include <cstdint>

namespace kvx {

enum class TKVXMeetingKind : uint8_t { cMkStandard, cMkVideoPresence, cMkWebinar };

}  // namespace kvx
