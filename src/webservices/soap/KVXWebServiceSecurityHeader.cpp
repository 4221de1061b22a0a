/*
 * Describes the WS-Security header records to the SOAP engine and writes the header. Each
 * attributed string carries Id and Type as attributes and its value as element text.
 * UsernameToken's destructor wipes its password record. SecurityHeaderXml opens wsse:Security,
 * adds mustUnderstand when assigned, writes the record's fields through their descriptors, then
 * closes the element.
 */
#include "webservices/soap/KVXWebServiceSecurityHeader.h"

#include <cstring>

namespace kvx {
namespace {

// Optional and written as an attribute; used for every Id and for Type.
constexpr TSoapFlag KAttr = TSoapFlag::sfOpt | TSoapFlag::sfAttribute;

void WipeText(TSoapValue<std::string>& AValue) {
  if (!AValue.IsAssigned()) return;
  std::string& text = AValue.Mutable();
  // Overwrites in place and keeps the length; unassigned values are left untouched.
  std::memset(text.data(), 0x78, text.size());
}

}  // namespace

const TSoapRecordDesc& AttributedString::SoapDesc() const {
  using R = AttributedString;
  static const TSoapRecordDesc d{"AttributedString",
                                 TSoapNs::Wsse,
                                 {
                                     SoapField<&R::Id>("Id", KAttr, TSoapNs::Wsu),
                                     SoapField<&R::Type>("Type", KAttr),
                                     SoapField<&R::Text>("Text", TSoapFlag::sfText),
                                 }};
  return d;
}

void AttributedString::WipeMemory() {
  // Id is left as it is; only the value text and its Type attribute are overwritten.
  WipeText(Text);
  WipeText(Type);
}

const TSoapRecordDesc& Timestamp::SoapDesc() const {
  using R = Timestamp;
  static const TSoapRecordDesc d{
      "Timestamp",
      TSoapNs::Wsu,
      {
          SoapField<&R::Id>("Id", KAttr, TSoapNs::Wsu),
          SoapField<&R::Created>("Created", TSoapFlag::sfOpt, TSoapNs::Wsu),
          SoapField<&R::Expires>("Expires", TSoapFlag::sfOpt, TSoapNs::Wsu),
      }};
  return d;
}

UsernameToken::~UsernameToken() {
  // Wipes the password before the unique_ptr member releases it; the Password's own destructor
  // then wipes it again.
  if (FPassword.Get()) FPassword.Get()->WipeMemory();
}

// Username, Password, Captcha and Challenge are always written; an empty Nonce, Created or Id
// is left out.
const TSoapRecordDesc& UsernameToken::SoapDesc() const {
  using R = UsernameToken;
  static const TSoapRecordDesc d{
      "UsernameToken",
      TSoapNs::Wsse,
      {
          SoapField<&R::Id>("Id", KAttr, TSoapNs::Wsu),
          SoapField<&R::Username>("Username", TSoapFlag::sfRequired, TSoapNs::Wsse),
          SoapField<&R::FPassword>("Password", TSoapFlag::sfRequired, TSoapNs::Wsse),
          SoapField<&R::FCaptcha>("Captcha", TSoapFlag::sfRequired, TSoapNs::Wsse),
          SoapField<&R::FChallenge>("Challenge", TSoapFlag::sfRequired, TSoapNs::Wsse),
          SoapField<&R::Nonce>("Nonce", TSoapFlag::sfOpt, TSoapNs::Wsse),
          SoapField<&R::Created>("Created", TSoapFlag::sfOpt, TSoapNs::Wsu),
      }};
  return d;
}

const TSoapRecordDesc& Security::SoapDesc() const {
  using R = Security;
  static const TSoapRecordDesc d{
      "Security",
      TSoapNs::Wsse,
      {
          SoapField<&R::FTimestamp>("Timestamp", TSoapFlag::sfOpt, TSoapNs::Wsu),
          SoapField<&R::FUsernameToken>("UsernameToken", TSoapFlag::sfRequired, TSoapNs::Wsse),
      }};
  return d;
}

std::string SecurityHeaderXml(const Security& ASecurity) {
  TKVXSoapWriter w;
  w.Open("Security", TSoapNs::Wsse);
  // mustUnderstand belongs to the envelope's namespace.
  if (ASecurity.MustUnderstand.IsAssigned())
    w.Attribute("SOAP-ENV:mustUnderstand", TSoapNs::None,
                std::to_string(ASecurity.MustUnderstand.Get()));
  WriteSoapRecordContent(ASecurity, w, false);
  w.Close("Security", TSoapNs::Wsse);
  // Moves the writer's buffer out rather than copying it.
  return std::move(w.Out());
}

}  // namespace kvx
