/*
 * Declares the synchronous token and device-token clients, each built around one web-service
 * helper that it keeps for life. It also declares their asynchronous counterparts, which take
 * their constructors from TKVXAsyncService and hand back an operation object for each request
 * instead of a result.
 */
#pragma once
// The token and device-token clients (threads: KVXTokenWebService.h).

#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/services/token/KVXTokenWebService.h"

namespace kvx {

class TKVXTokenWebService : public TKVXInterfacedObject, public virtual IKVXTokenWebService {
 public:
  explicit TKVXTokenWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FHelper; }
  TKVXPtr<IKVXUserToken> refreshMyToken(const std::string& refreshToken,
                                        const std::string& username) override;

 private:
  // Set once by the constructor and never reassigned; GetWebServiceHelper returns this same
  // pointer.
  const TKVXPtr<IKVXWebServiceHelper> FHelper;
};

class TKVXDeviceTokenWebService : public TKVXInterfacedObject,
                                  public virtual IKVXDeviceTokenWebService {
 public:
  explicit TKVXDeviceTokenWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FHelper; }
  void SendToken(TDeviceType ADeviceType, const std::string& AToken) override;

 private:
  // As in the token client: fixed at construction and returned unchanged by GetWebServiceHelper.
  const TKVXPtr<IKVXWebServiceHelper> FHelper;
};

class TKVXAsyncTokenService : public TKVXAsyncService, public virtual IKVXAsyncTokenService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  // Same arguments as the synchronous refreshMyToken, but the caller gets an operation to follow,
  // not the token itself.
  TKVXPtr<IKVXAsyncServiceOperation> refreshMyToken(const std::string& refreshToken,
                                                    const std::string& username) override;
};

class TKVXAsyncDeviceTokenService : public TKVXAsyncService,
                                    public virtual IKVXAsyncDeviceTokenService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TKVXPtr<IKVXAsyncServiceOperation> SendToken(TDeviceType ADeviceType,
                                               const std::string& AToken) override;
};

}  // namespace kvx
