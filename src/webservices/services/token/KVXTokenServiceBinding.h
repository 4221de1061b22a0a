/*
 * Declares the SOAP side of the token and device-token services. For each service there is a port
 * interface and an implementation whose methods pass the operation name and arguments to Invoke.
 * DeviceType and DeviceTokenInformation are the wire types for a push token. The getter functions
 * bind each implementation to its WSDL path.
 */
#pragma once
// The SOAP contracts of the token and device-token services. Used by the worker thread of one
// call.

#include <memory>
#include <string>

#include "webservices/soap/KVXSoapPortType.h"
#include "webservices/soap/KVXUserSoapTypes.h"
#include "webservices/soap/KVXWebServicePortTypeGetter.h"

namespace kvx {

class TokenServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2E94A7C0-61D3-4B8F-A05E-9D1C7F3B6A52}");
  // The arguments are positional; the client passes the refresh token first and the user name
  // second.
  virtual std::unique_ptr<soap::TUserToken> refreshMyToken(const std::string& arg0,
                                                           const std::string& arg1) = 0;
};

class TTokenServicePortTypeImpl : public TKVXSoapPortType, public virtual TokenServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  std::unique_ptr<soap::TUserToken> refreshMyToken(const std::string& arg0,
                                                   const std::string& arg1) override {
    // The caller owns the returned record through the unique_ptr.
    return Invoke<std::unique_ptr<soap::TUserToken>>({"refreshMyToken"}, arg0, arg1);
  }
};

// TKVXTokenWebService::SendToken converts TDeviceType to this enum by ordinal. Both enums must
// keep the order 0, 1, 2, and the names given to KVX_SOAP_ENUM follow that same order.
enum class DeviceType : uint8_t { ANDROID, IOS, IOS_VOIP };
KVX_SOAP_ENUM(DeviceType, "ANDROID", "IOS", "IOS_VOIP");

// SoapDesc lists the three fields below in this order.
class DeviceTokenInformation : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> deviceInformation;
  TSoapValue<DeviceType> deviceType;
  TSoapValue<std::string> token;
};

class DeviceTokenServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C81F5A36-0D27-4E94-B6A3-5E8F2C1D9B07}");
  // No reply value; only a failure reported by the call itself tells the caller anything.
  virtual void addDeviceToken(const DeviceTokenInformation& arg0) = 0;
};

class TDeviceTokenServicePortTypeImpl : public TKVXSoapPortType,
                                        public virtual DeviceTokenServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  void addDeviceToken(const DeviceTokenInformation& arg0) override {
    // The record is serialised through its SoapDesc description.
    Invoke<void>({"addDeviceToken"}, arg0);
  }
};

// Each call builds a new getter bound to the token-service WSDL path, relative to a base the
// getter supplies.
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewTokenServicePortTypeGetter() {
  return MakeKVX<TKVXWebServicePortTypeGetter<TTokenServicePortTypeImpl>>(
      "services/TokenService?wsdl");
}
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewDeviceTokenServicePortTypeGetter() {
  return MakeKVX<TKVXWebServicePortTypeGetter<TDeviceTokenServicePortTypeImpl>>(
      "services/DeviceTokenService?wsdl");
}

}  // namespace kvx
