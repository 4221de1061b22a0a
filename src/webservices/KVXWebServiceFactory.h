#pragma once
// Factories: a synchronous one builds a new client for every call (on the call's worker); an
// asynchronous one builds an asynchronous service with its own helper, so that two services
// never wait for each other (main thread).

#include <string>

#include "webservices/KVXWebService.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/soap/KVXWebServiceAuthentication.h"

namespace kvx {

class IKVXWebServiceFactoryHelper : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4A97E0C3-16D8-4F2B-B5A1-C83E9D0F7246}");
  // A SOAP header with user name, password, captcha and challenge, set in that order.
  virtual TKVXPtr<IKVXWebServiceAuthentication> CreateWebServiceAuthentication(
      const std::string& ALogin, const TKVXSecureString& APassword, const std::string& ACaptcha,
      const std::string& AChallenge) = 0;
  // Gives the client's helper the server address; false (logged) when the helper refused it.
  virtual bool SetServerAddress(const TKVXPtr<IKVXWebService>& AWS,
                                const std::string& AServerAddress) = 0;
};

class IKVXAsyncServiceFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B1E6C54F-8A20-4D97-9C3B-25F7A0E8D613}");
  virtual TKVXPtr<IKVXAsyncService> CreateAsyncService() = 0;
};

}  // namespace kvx
