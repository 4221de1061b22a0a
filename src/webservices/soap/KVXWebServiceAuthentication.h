#pragma once
// The credentials a client attaches to its calls. Used by the worker thread of one call.

#include <string>

#include "config/credentials/KVXSecureString.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXWebServiceAuthentication : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{63E1A9D4-2B78-4C05-9F3A-D17E8B6C2054}");
  virtual void SetUsername(const std::string& AValue) = 0;
  virtual std::string GetUsername() = 0;
  virtual void SetPassword(const TKVXSecureString& AValue) = 0;
  virtual TKVXSecureString GetPassword() = 0;
  virtual void SetCaptcha(const std::string& AValue) = 0;
  virtual std::string GetCaptcha() = 0;
  virtual void SetChallenge(const std::string& AValue) = 0;
  virtual std::string GetChallenge() = 0;
  // Attaches the credentials to the next request of AService (a port type).
  virtual void Authenticate(const TKVXPtr<IKVXInterface>& AService) = 0;
};

}  // namespace kvx
