#include "meeting/inmeeting/KVXInMeetingRegistration.h"

#include "comm/remote/KVXCommRemoteInterfaces.h"
#include "comm/remote/KVXRemoteInterfaceRegistration.h"
#include "meeting/inmeeting/KVXCommUserImpl.h"
#include "meeting/inmeeting/KVXGroupListImpl.h"
#include "meeting/inmeeting/KVXInMeetingRightsImpl.h"

namespace kvx {

// Registers the shared comm interfaces first, then this unit's remote interfaces, then the content
// factories under the names their content travels by.
void RegisterInMeetingUnits() {
  RegisterCommRemoteInterfaces();
  RegisterRemotableInterface<IKVXCommunicationListener>();
  RegisterRemotableInterface<IKVXCommunicationManager>();
  RegisterContentInterface<IKVXGroupList>();
  // Each factory is keyed by the content name that the received content carries, so unserializing
  // that name builds the matching object.
  RegisterUnserializedObjectFactory("IKVXInMeetingRights", MakeKVX<TKVXInMeetingRightsFactory>());
  RegisterUnserializedObjectFactory("IKVXCommUser", MakeKVX<TKVXCommUserFactory>());
  RegisterUnserializedObjectFactory("IKVXGroupList", MakeKVX<TKVXGroupListFactory>());
}

}  // namespace kvx
