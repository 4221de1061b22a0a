/*
 * Keeps one WS-Security header in memory and edits it in place. The constructor builds the
 * username token with empty password, captcha and challenge elements and marks the header
 * MustUnderstand. Each setter replaces one element, and Authenticate sends the header's XML to a
 * SOAP port type.
 */
#include "webservices/soap/KVXSOAPHeaderWebServiceAuthentication.h"

#include "config/credentials/KVXNoPasswordInSoap.h"
#include "webservices/soap/KVXSoapPortType.h"

namespace kvx {
namespace {

// With no text, the element's Text is left unset, as it is for the constructor's three elements.
template <class T>
std::unique_ptr<T> Element(const std::string* AText = nullptr) {
  auto e = std::make_unique<T>();
  if (AText) e->Text.Set(*AText);
  return e;
}

}  // namespace

TKVXSOAPHeaderWebServiceAuthentication::TKVXSOAPHeaderWebServiceAuthentication()
    : FSecurity(std::make_unique<Security>()) {
  FSecurity->MustUnderstand.Set(1);
  auto token = std::make_unique<UsernameToken>();
  token->FPassword.Set(Element<Password>());
  token->FCaptcha.Set(Element<Captcha>());
  token->FChallenge.Set(Element<Challenge>());
  FSecurity->FUsernameToken.Set(std::move(token));
}

void TKVXSOAPHeaderWebServiceAuthentication::SetUsername(const std::string& AValue) {
  Token().Username.Set(AValue);
}

std::string TKVXSOAPHeaderWebServiceAuthentication::GetUsername() { return Token().Username.Get(); }

void TKVXSOAPHeaderWebServiceAuthentication::SetPassword(const TKVXSecureString& AValue) {
  // The prefixes in any case ("JWT:abc" is a token too).
  const bool token =
      AValue.StartsWith("jwt:", true) || AValue.StartsWith("jwt_unauthenticated:", true);
  // GetPassword therefore returns what was stored: "JWT:abc" as given, but the placeholder in
  // place of "secret".
  const std::string text = token ? AValue.ToString() : std::string(SSoapPasswordPlaceholder);
  // The old element's memory is wiped before the new element replaces it.
  if (Token().FPassword.Get()) Token().FPassword.Get()->WipeMemory();
  Token().FPassword.Set(Element<Password>(&text));
}

TKVXSecureString TKVXSOAPHeaderWebServiceAuthentication::GetPassword() {
  const Password* p = Token().FPassword.Get().get();
  // An absent element gives an empty password.
  return TKVXSecureString::FromString(p ? p->Text.Get() : std::string());
}

void TKVXSOAPHeaderWebServiceAuthentication::SetCaptcha(const std::string& AValue) {
  Token().FCaptcha.Set(Element<Captcha>(&AValue));
}

std::string TKVXSOAPHeaderWebServiceAuthentication::GetCaptcha() {
  const Captcha* c = Token().FCaptcha.Get().get();
  return c ? c->Text.Get() : std::string();
}

void TKVXSOAPHeaderWebServiceAuthentication::SetChallenge(const std::string& AValue) {
  Token().FChallenge.Set(Element<Challenge>(&AValue));
}

std::string TKVXSOAPHeaderWebServiceAuthentication::GetChallenge() {
  const Challenge* c = Token().FChallenge.Get().get();
  return c ? c->Text.Get() : std::string();
}

void TKVXSOAPHeaderWebServiceAuthentication::Authenticate(const TKVXPtr<IKVXInterface>& AService) {
  // The XML is built from the current header on each call, so it reflects every setter called
  // before it.
  if (auto invoker = Supports<IKVXSoapInvoker>(AService))
    invoker->SendHeader(SecurityHeaderXml(*FSecurity));
}

}  // namespace kvx
