/*
 * Implements the token-refresh and device-token clients and their asynchronous services. The
 * synchronous clients prepare their port, make one SOAP call and convert the data in either
 * direction. The asynchronous side uses two call objects written out by hand. Each stores copies
 * of its arguments, checks on CallWS that the service it gets has the right interface, and
 * forwards the call. The refresh returns the converted token, and a sent token is reported as a
 * boxed true.
 */
#include "webservices/services/token/KVXTokenWebServiceImpl.h"

#include "foundation/object/KVXBoxedValues.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/services/token/KVXTokenServiceBinding.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {

TKVXTokenWebService::TKVXTokenWebService(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FHelper(std::move(AHelper)) {
  KVX_ASSERT(FHelper, "h");
}

TKVXPtr<IKVXUserToken> TKVXTokenWebService::refreshMyToken(const std::string& refreshToken,
                                                           const std::string& username) {
  TKVXPtr<IKVXInterface> guard;
  // Passes false to PreparePortType, whereas SendToken passes true.
  auto port = PreparePortType<TokenServicePortType>(FHelper, false, guard);
  if (!port) throw EKVXWebServiceNotPrepared("The token service cannot be called");
  const std::unique_ptr<soap::TUserToken> token = port->refreshMyToken(refreshToken, username);
  // The unique_ptr keeps ownership: UserTokenFromSOAP gets a raw pointer, possibly null, and the
  // SOAP record is freed when this returns.
  return UserTokenFromSOAP(token.get());
}

TKVXDeviceTokenWebService::TKVXDeviceTokenWebService(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FHelper(std::move(AHelper)) {
  KVX_ASSERT(FHelper, "h");
}

void TKVXDeviceTokenWebService::SendToken(TDeviceType ADeviceType, const std::string& AToken) {
  TKVXPtr<IKVXInterface> guard;
  auto port = PreparePortType<DeviceTokenServicePortType>(FHelper, true, guard);
  if (!port) throw EKVXWebServiceNotPrepared("The device-token service cannot be called");
  // For example, TDeviceType::iOS has ordinal 1 and becomes DeviceType::IOS; deviceInformation is
  // left unset.
  DeviceTokenInformation info;
  info.deviceType.Set(DeviceType(ADeviceType));  // the same ordinals
  info.token.Set(AToken);
  port->addDeviceToken(info);
}

namespace {

class TKVXCallWS_RefreshMyToken : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  // The strings are taken by value and moved in, so the call object keeps its own copies until
  // CallWS runs.
  TKVXCallWS_RefreshMyToken(std::string ARefreshToken, std::string AUserName)
      : FRefreshToken(std::move(ARefreshToken)), FUserName(std::move(AUserName)) {}
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    KVX_ASSERT(AService, "s");
    // The service passed in is generic; a service without IKVXTokenWebService fails the assertion.
    auto service = Supports<IKVXTokenWebService>(AService);
    KVX_ASSERT(service, "s");
    // The token object, which can be null, is the operation result.
    return service->refreshMyToken(FRefreshToken, FUserName);
  }

 private:
  const std::string FRefreshToken;
  const std::string FUserName;
};

// Same pattern as the refresh call; the device type is stored as the public TDeviceType and
// converted only inside SendToken.
class TKVXCallWS_SendToken : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  TKVXCallWS_SendToken(TDeviceType ADeviceType, std::string AToken)
      : FDeviceType(ADeviceType), FToken(std::move(AToken)) {}
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    KVX_ASSERT(AService, "ws");
    auto service = Supports<IKVXDeviceTokenWebService>(AService);
    KVX_ASSERT(service, "ws");
    service->SendToken(FDeviceType, FToken);
    // A boxed true is the operation result; a failing send never reaches this line.
    return MakeKVX<TKVXBoolean>(true);
  }

 private:
  const TDeviceType FDeviceType;
  const std::string FToken;
};

}  // namespace

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncTokenService::refreshMyToken(
    const std::string& refreshToken, const std::string& username) {
  // The strings are copied into the call object, which CreateOperation turns into an operation.
  return CreateOperation(MakeKVX<TKVXCallWS_RefreshMyToken>(refreshToken, username));
}

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncDeviceTokenService::SendToken(
    TDeviceType ADeviceType, const std::string& AToken) {
  return CreateOperation(MakeKVX<TKVXCallWS_SendToken>(ADeviceType, AToken));
}

}  // namespace kvx
