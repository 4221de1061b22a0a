#pragma once
// The credentials of a REST service object: login, the password (its stored form or a token text
// beginning with "jwt:" or "jwt_unauthenticated:"), and the captcha pair, which only the interface
// keeps. The REST API clients send none of them (their calls carry the session token); the
// first-generation services will apply them as HTTP Basic credentials. One thread at a time.

#include <string>

#include "webservices/soap/KVXWebServiceAuthentication.h"

namespace kvx {

class TKVXRESTWebServiceAuthentication : public TKVXInterfacedObject,
                                         public virtual IKVXWebServiceAuthentication {
 public:
  TKVXRESTWebServiceAuthentication(std::string ALogin, TKVXSecureString APassword);

  void SetUsername(const std::string& AValue) override { FUserName = AValue; }
  std::string GetUsername() override { return FUserName; }
  void SetPassword(const TKVXSecureString& AValue) override { FPassword = AValue; }
  TKVXSecureString GetPassword() override { return FPassword; }
  void SetCaptcha(const std::string& AValue) override { FCaptcha = AValue; }
  std::string GetCaptcha() override { return FCaptcha; }
  void SetChallenge(const std::string& AValue) override { FChallenge = AValue; }
  std::string GetChallenge() override { return FChallenge; }
  // Nothing yet: no service of this library takes Basic credentials so far.
  void Authenticate(const TKVXPtr<IKVXInterface>& AService) override;

 private:
  std::string FUserName;
  TKVXSecureString FPassword;
  std::string FCaptcha;
  std::string FChallenge;
};

}  // namespace kvx
