#pragma once
// Start-up registration of the in-meeting values that travel by content and of the remote
// interfaces of the server's user and communication managers. Main thread, before the first
// connection.

namespace kvx {

// The content factories "IKVXInMeetingRights", "IKVXCommUser" and "IKVXGroupList", and the
// tables of IKVXCommUserManagerListener, IKVXCommUserManager, IKVXCommUser,
// IKVXCommunicationListener, IKVXCommunicationManager and IKVXGroupList. Again does no harm.
void RegisterInMeetingUnits();

}  // namespace kvx
