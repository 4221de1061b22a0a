#pragma once
// The WS-Security header of authenticated calls: Security holding a UsernameToken with user
// name, password, captcha and challenge (the last two are the server's additions to the OASIS
// token). Records of the SOAP engine; one thread at a time.

#include <memory>
#include <string>

#include "webservices/soap/KVXSoapTypes.h"

namespace kvx {

class AttributedString : public TRemotable {
 public:
  ~AttributedString() override { WipeMemory(); }
  const TSoapRecordDesc& SoapDesc() const override;
  // Overwrites the text and the Type attribute with 'x' bytes (0x78).
  void WipeMemory();

  TSoapValue<std::string> Text;
  TSoapValue<std::string> Id;
  TSoapValue<std::string> Type;
};
class Password : public AttributedString {};
class Captcha : public AttributedString {};
class Challenge : public AttributedString {};

class Timestamp : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> Created;
  TSoapValue<std::string> Expires;
  TSoapValue<std::string> Id;
};

class UsernameToken : public TRemotable {
 public:
  ~UsernameToken() override;
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> Username;
  TSoapValue<std::unique_ptr<Password>> FPassword;
  TSoapValue<std::unique_ptr<Captcha>> FCaptcha;
  TSoapValue<std::unique_ptr<Challenge>> FChallenge;
  TSoapValue<std::string> Nonce;
  TSoapValue<std::string> Created;
  TSoapValue<std::string> Id;
};

class Security : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::unique_ptr<Timestamp>> FTimestamp;
  TSoapValue<std::unique_ptr<UsernameToken>> FUsernameToken;
  TSoapValue<int32_t> MustUnderstand;
};

// The header element's XML ("wsse:Security"), as the port type sends it.
std::string SecurityHeaderXml(const Security& ASecurity);

}  // namespace kvx
