/*
 * Declares the user service's SOAP operations as an interface, together with an implementation
 * that forwards each operation by name to TKVXSoapPortType::Invoke. It also provides a factory for
 * the getter that binds that implementation to the service's WSDL path.
 */
#pragma once
// The SOAP contract of the user service. Used by the worker thread of one call.

#include <memory>
#include <string>

#include "webservices/soap/KVXSoapPortType.h"
#include "webservices/soap/KVXUserSoapTypes.h"
#include "webservices/soap/KVXWebServicePortTypeGetter.h"

namespace kvx {

// Operation and argument names mirror the SOAP contract; arg0 is the single argument of each
// operation.
class UserServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7A1E6D04-C95B-4F38-B2E7-08D4C3F1A965}");
  virtual std::unique_ptr<TUserInfos> getUserInfosIfExists(const std::string& arg0) = 0;
  virtual std::unique_ptr<TUserInfos> getMyUserInfos(const std::string& arg0) = 0;
  virtual void updateMyOnlineStatus(UserOnlineStatusType arg0) = 0;
  virtual void addUser(const UserBaseInfos& arg0) = 0;
  virtual void updateUser(const UserEditingInfos& arg0) = 0;
};

class TUserServicePortTypeImpl : public TKVXSoapPortType, public virtual UserServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  // Each string passed to Invoke must match the contract's operation name exactly.
  std::unique_ptr<TUserInfos> getUserInfosIfExists(const std::string& arg0) override {
    return Invoke<std::unique_ptr<TUserInfos>>({"getUserInfosIfExists"}, arg0);
  }
  std::unique_ptr<TUserInfos> getMyUserInfos(const std::string& arg0) override {
    return Invoke<std::unique_ptr<TUserInfos>>({"getMyUserInfos"}, arg0);
  }
  void updateMyOnlineStatus(UserOnlineStatusType arg0) override {
    Invoke<void>({"updateMyOnlineStatus"}, arg0);
  }
  void addUser(const UserBaseInfos& arg0) override { Invoke<void>({"addUser"}, arg0); }
  void updateUser(const UserEditingInfos& arg0) override { Invoke<void>({"updateUser"}, arg0); }
};

// Each call builds a new getter bound to TUserServicePortTypeImpl and the service's relative WSDL
// path.
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewUserServicePortTypeGetter() {
  return MakeKVX<TKVXWebServicePortTypeGetter<TUserServicePortTypeImpl>>(
      "services/UserService?wsdl");
}

}  // namespace kvx
