#pragma once
// The user service: the signed-in user's own infos (sent with the device infos), another
// user's infos by e-mail, the online status, and the creation and update of users; plus the
// first-generation REST user calls (declared here, made by the REST layer). Synchronous clients
// run on the worker of one call; asynchronous services are used on the main thread.

#include <string>

#include "webservices/KVXWebService.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/services/user/KVXUserInfos.h"

namespace kvx {

class IKVXUserWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D48B0E23-71F6-4C95-A3D8-5E2B9F0C6A14}");
  virtual TKVXPtr<IKVXUserInfos> GetMyUserInfos() = 0;
  virtual void AddUser(const TKVXPtr<IKVXUserBaseInfos>& AUserInfos) = 0;
  // nullptr when the server knows no such user.
  virtual TKVXPtr<IKVXUserInfos> GetUserInfosIfExists(const std::string& AEmail) = 0;
  virtual void UpdateMyOnlineStatus(UserOnlineStatusType AOnlineStatus) = 0;
  virtual void UpdateUser(const TKVXPtr<IKVXUserEditingInfos>& AUserEditingInfos) = 0;
};

// Records of the first-generation REST user service, passed through to the scenes.
class IUserMe : public virtual IKVXCloneable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3E9C7A15-08B4-4D62-9F1E-A7D5C2B08E39}");
};
class IPrivacy : public virtual IKVXCloneable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{81F4D2B6-3A7C-4E09-B5D1-6C0E9A8F2374}");
};
class IUser : public virtual IKVXCloneable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C6A03E58-F912-4B7D-8E4A-1D3B5F7C0926}");
};
class IUserSharingToken : public virtual IKVXCloneable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0B5D8F71-E4A3-4C26-97B0-8E2F1A6D3C45}");
};

class IKVXUserWebServiceEx : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{97E2C4A0-5B18-4F73-A6D9-B0C3E1F8D527}");
  virtual TKVXPtr<IUserMe> GetMe() = 0;
  virtual TKVXPtr<IUserSharingToken> GetFileSharingToken(const std::string& ARememberMeToken) = 0;
  virtual TKVXPtr<IUser> GetUser(const std::string& AEMail) = 0;
  virtual TKVXPtr<IPrivacy> GetPrivacy() = 0;
  virtual void SetOnlineStatus(UserOnlineStatusType AStatus) = 0;
};

class IKVXAsyncUserService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4F6B1D92-A83E-4C07-B5E2-D91C7A0F3E68}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetMyUserInfos() = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> AddUser(
      const TKVXPtr<IKVXUserBaseInfos>& AUserInfos) = 0;
  // A TKVXWebServiceSuccess when the server knows no such user.
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetUserInfosIfExists(const std::string& AEmail) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> UpdateMyOnlineStatus(
      UserOnlineStatusType AOnlineStatus) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> UpdateUser(
      const TKVXPtr<IKVXUserEditingInfos>& AUserEditingInfos) = 0;
};

class IKVXAsyncUserServiceEx : public virtual IKVXAsyncUserService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E0A57C3B-26D9-4F81-9B4E-F3D2C6A1B790}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetMe() = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetPrivacy() = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetUser(const std::string& AEMail) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> SetOnlineStatus(UserOnlineStatusType AStatus) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetFileSharingToken(
      const std::string& ARememberMeToken) = 0;
};

}  // namespace kvx
