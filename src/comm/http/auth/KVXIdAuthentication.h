#pragma once
// The common part of the authentication classes: credentials, the request the next answer is
// for, the challenges received and the step counter of the exchange. Used by the thread of its
// client.

#include "comm/http/auth/KVXHttpAuthentication.h"

namespace kvx {

class TKVXIdAuthentication : public TKVXInterfacedObject, public IKVXHttpAuthentication {
 public:
  void SetRequest(const std::string& AMethod, const std::string& AUri,
                  const std::string& ABody) override {
    FMethod = AMethod;
    FURI = AUri;
    FBody = ABody;
  }
  void SetChallenges(const std::vector<std::string>& AChallenges) override {
    FChallenges = AChallenges;
  }
  void Reset() override { FCurrentStep = 0; }
  std::string GetUsername() override { return FUsername; }
  void SetUsername(const std::string& AValue) override { FUsername = AValue; }
  TKVXSecureString GetPassword() override { return FPassword; }
  void SetPassword(const TKVXSecureString& AValue) override { FPassword = AValue; }

 protected:
  std::string FMethod;
  std::string FURI;
  std::string FBody;
  std::vector<std::string> FChallenges;
  std::string FUsername;
  TKVXSecureString FPassword;
  int FCurrentStep = 0;
};

// RFC 7617: "Basic" and the Base64 of user ":" password. Asks for credentials when it has none
// or when the ones sent were refused, and gives up after the fourth step in a row.
class TKVXIdBasicAuthentication : public TKVXIdAuthentication {
 public:
  std::string GetScheme() override { return "Basic"; }
  TKVXAuthWhatsNext DoNext() override;
  std::string Authentication() override;
  bool KeepAlive() override { return false; }
  int GetSteps() override { return 1; }
};

// "Basic " and the Base64 of AUser ":" APassword (the pair's bytes are wiped).
std::string BasicAuthorizationValue(const std::string& AUser, const TKVXSecureString& APassword);

}  // namespace kvx
