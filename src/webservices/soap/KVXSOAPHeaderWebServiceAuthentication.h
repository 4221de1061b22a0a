#pragma once
// Credentials as a WS-Security header. A token password ("jwt:" or "jwt_unauthenticated:") is
// sent as it is; any other password is never written into the header: the configuration's
// placeholder stands in its place, and the transport puts the password's protected form there
// just before sending (KVXNoPasswordInSoap.h). One thread at a time.

#include <memory>

#include "webservices/soap/KVXWebServiceAuthentication.h"
#include "webservices/soap/KVXWebServiceSecurityHeader.h"

namespace kvx {

class TKVXSOAPHeaderWebServiceAuthentication : public TKVXInterfacedObject,
                                               public virtual IKVXWebServiceAuthentication {
 public:
  TKVXSOAPHeaderWebServiceAuthentication();
  void SetUsername(const std::string& AValue) override;
  std::string GetUsername() override;
  void SetPassword(const TKVXSecureString& AValue) override;
  TKVXSecureString GetPassword() override;
  void SetCaptcha(const std::string& AValue) override;
  std::string GetCaptcha() override;
  void SetChallenge(const std::string& AValue) override;
  std::string GetChallenge() override;
  // AService must be a SOAP port type (IKVXSoapInvoker); others are left alone.
  void Authenticate(const TKVXPtr<IKVXInterface>& AService) override;

 private:
  UsernameToken& Token() { return *FSecurity->FUsernameToken.Get(); }
  std::unique_ptr<Security> FSecurity;
};

}  // namespace kvx
