/*
 * Registers, in one call, the comm remote interfaces, the content interfaces and the properties
 * factory with the invoke registry.
 */
#include "comm/remote/KVXCommRemoteInterfaces.h"

#include "comm/remote/KVXCommUserManager.h"
#include "comm/remote/KVXPropertiesFactory.h"
#include "comm/remote/KVXRemoteInterfaceRegistration.h"

namespace kvx {

void RegisterCommRemoteInterfaces() {
  RegisterRemotableInterface<IKVXCommUserAuthenticator>();
  RegisterRemotableInterface<IKVXCommUserAuthenticatorCallback>();
  RegisterRemotableInterface<IKVXCommMulticastAddressManager>();
  RegisterRemotableInterface<IKVXCommServiceRegistryChangeAware>();
  RegisterRemotableInterface<IKVXCommServiceRegistry>();
  RegisterRemotableInterface<IKVXCommUserManagerListener>();
  RegisterRemotableInterface<IKVXCommUserManager>();
  RegisterContentInterface<IKVXCommUser>();
  RegisterContentInterface<IKVXInMeetingRights>();
  RegisterContentInterface<IKVXProperties>();
  // Received property bags are rebuilt through this factory, registered under the name of their
  // interface.
  RegisterUnserializedObjectFactory("IKVXProperties", MakeKVX<TKVXPropertiesFactory>());
}

}  // namespace kvx
