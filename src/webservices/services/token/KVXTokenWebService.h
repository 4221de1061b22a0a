#pragma once
// The token service (a session token renewed from a refresh token, no credentials) and the
// device-token service (a push token registered for the signed-in user). Synchronous clients
// run on the worker of one call; asynchronous services are used on the main thread.

#include <string>

#include "webservices/KVXWebService.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/services/token/KVXUserToken.h"

namespace kvx {

enum class TDeviceType : uint8_t { Android, iOS, iOS_voip };

class IKVXTokenWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1F3C7A92-E0B5-4D68-9A24-C57B8E0D6F31}");
  // nullptr when the server answered no token.
  virtual TKVXPtr<IKVXUserToken> refreshMyToken(const std::string& refreshToken,
                                                const std::string& username) = 0;
};

class IKVXDeviceTokenWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A04D9E27-5B61-4C83-B7F2-1E6A3D8C0B94}");
  virtual void SendToken(TDeviceType ADeviceType, const std::string& AToken) = 0;
};

class IKVXAsyncTokenService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6C2B8F14-A973-4E05-8D1B-F4E0C7A2359D}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> refreshMyToken(const std::string& refreshToken,
                                                            const std::string& username) = 0;
};

// Delivers a boxed Boolean true once the token was sent.
class IKVXAsyncDeviceTokenService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D9E51A06-2C47-4B9F-A3E8-7B0F5D1C6E28}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> SendToken(TDeviceType ADeviceType,
                                                       const std::string& AToken) = 0;
};

}  // namespace kvx
