#pragma once
// Start-up registration of the in-meeting rights content factory. Main thread, before the first
// connection.

namespace kvx {

// Registers the factory under "IKVXInMeetingRights". Again does no harm.
void RegisterInMeetingRightsFactory();

}  // namespace kvx
