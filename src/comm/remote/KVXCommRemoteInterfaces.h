#pragma once
// The meeting server's services that the comm framework reaches at fixed addresses of site 0,
// and the callback through which the server answers an authentication. Every operation is a
// one-way remote call.

#include <cstdint>
#include <string>

#include "comm/remote/KVXInMeetingRights.h"
#include "comm/remote/KVXRemotable.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {

enum class TKVXAuthErrCode : uint8_t {
  aecSuccess,
  aecInvalidLoginOrPassword,
  aecNoMeetingOrNotInvited,
  aecServerUnreachable,
  aecUnknownError,
  aecAlreadyConnected
};

// Implemented by the framework client; passed to the server as an auto-proxied argument.
class IKVXCommUserAuthenticatorCallback : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E3A2BAC0-477F-4C4E-A627-5DF960BB927B}");
  virtual void AuthenticateSuccess(int32_t SessionID,
                                   const TKVXPtr<IKVXInMeetingRights>& AInitialRights) = 0;
  virtual void AuthenticationFail(TKVXAuthErrCode AAuthErrCode) = 0;
};
KVX_REMOTABLE(IKVXCommUserAuthenticatorCallback, IKVXInterface,
              (AuthenticateSuccess, (SessionID, AInitialRights), (wkInt32, wkInterface)),
              (AuthenticationFail, (AAuthErrCode), (wkEnum)));

// At 0.100.
class IKVXCommUserAuthenticator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F5B79398-F95E-4698-B18F-31B85F86186A}");
  virtual void AuthenticateUser(
      const std::string& ALogin, const std::string& APassword, const std::string& ANickname,
      bool AForceConnect, const TKVXPtr<IKVXCommUserAuthenticatorCallback>& AResultCallback) = 0;
  virtual void DisconnectUser(int32_t ASessionID) = 0;
};
KVX_REMOTABLE(IKVXCommUserAuthenticator, IKVXInterface,
              (AuthenticateUser, (ALogin, APassword, ANickname, AForceConnect, AResultCallback),
               (wkUnicodeString, wkUnicodeString, wkUnicodeString, wkBoolean, wkInterface)),
              (DisconnectUser, (ASessionID), (wkInt32)));

// At 0.120: the virtual group addresses of multicast proxy clients.
class IKVXCommMulticastAddressManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{603211F6-B768-45E1-9E88-167158E142ED}");
  virtual void CreateVirtualAddress(int64_t AMulticastCommAddress) = 0;
  virtual void RemoveVirtualAddress(int64_t AMulticastCommAddress) = 0;
  virtual void AddAddressToGroup(int64_t AMulticastCommAddress,
                                 int64_t ADestinationCommAddress) = 0;
  virtual void RemoveAddressFromGroup(int64_t AMulticastCommAddress,
                                      int64_t ADestinationCommAddress) = 0;
  virtual void RemoveAllAddressesFromGroupRelatedToSite(int64_t AMulticastCommAddress,
                                                        int32_t ASiteID) = 0;
};
KVX_REMOTABLE(IKVXCommMulticastAddressManager, IKVXInterface,
              (CreateVirtualAddress, (AMulticastCommAddress), (wkInt64)),
              (RemoveVirtualAddress, (AMulticastCommAddress), (wkInt64)),
              (AddAddressToGroup, (AMulticastCommAddress, ADestinationCommAddress),
               (wkInt64, wkInt64)),
              (RemoveAddressFromGroup, (AMulticastCommAddress, ADestinationCommAddress),
               (wkInt64, wkInt64)),
              (RemoveAllAddressesFromGroupRelatedToSite, (AMulticastCommAddress, ASiteID),
               (wkInt64, wkInt32)));

// Property bags travel by content.
KVX_CONTENT_INTERFACE(IKVXProperties);

// Told of every site's service registrations, the local site's own included.
class IKVXCommServiceRegistryChangeAware : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{71241F01-BD45-411F-8AFF-CA27D5EE8CA5}");
  virtual void ServiceRegistered(int64_t ACommAddress, const std::string& AServiceKind,
                                 const TKVXPtr<IKVXProperties>& AProperties) = 0;
  virtual void ServiceUnregistered(int64_t ACommAddress, const std::string& AServiceKind,
                                   const TKVXPtr<IKVXProperties>& AProperties) = 0;
};
KVX_REMOTABLE(IKVXCommServiceRegistryChangeAware, IKVXInterface,
              (ServiceRegistered, (ACommAddress, AServiceKind, AProperties),
               (wkInt64, wkAnsiString, wkInterface)),
              (ServiceUnregistered, (ACommAddress, AServiceKind, AProperties),
               (wkInt64, wkAnsiString, wkInterface)));

// At 0.118: the services the sites of the meeting announce.
class IKVXCommServiceRegistry : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9D8A2204-FD83-46D5-9941-DD109434C1EE}");
  virtual void RegisterService(int64_t ACommAddress, const std::string& AServiceKind,
                               const TKVXPtr<IKVXProperties>& AProperties) = 0;
  virtual void UnregisterService(int64_t ACommAddress, const std::string& AServiceKind) = 0;
  virtual void RegisterChangeListener(
      const TKVXPtr<IKVXCommServiceRegistryChangeAware>& AListener) = 0;
  virtual void UnregisterChangeListener(
      const TKVXPtr<IKVXCommServiceRegistryChangeAware>& AListener) = 0;
};
KVX_REMOTABLE(IKVXCommServiceRegistry, IKVXInterface,
              (RegisterService, (ACommAddress, AServiceKind, AProperties),
               (wkInt64, wkAnsiString, wkInterface)),
              (UnregisterService, (ACommAddress, AServiceKind), (wkInt64, wkAnsiString)),
              (RegisterChangeListener, (AListener), (wkInterface)),
              (UnregisterChangeListener, (AListener), (wkInterface)));

// Registers the tables above, those of KVXCommUserManager.h, IKVXInMeetingRights's and
// IKVXProperties's with the invoke registry, and the properties content factory
// ("IKVXProperties"). Start-up; again does no harm.
void RegisterCommRemoteInterfaces();

}  // namespace kvx
