/*
 * Turns exceptions from web-service calls into error objects carrying a user message, a class
 * name, network and authentication flags and a JSON code. The exception-pointer constructor picks
 * one mapping by the exception's dynamic type, in a fixed order: SOAP faults, SOAP HTTP status
 * failures, REST error bodies, and then everything else by message text and transport exception
 * type. Authentication faults are also sent on the bus channel "Ws.AuthError". Messages are
 * resource-string texts looked up through WebServiceRSText, which falls back to the key itself.
 */
#include "webservices/errors/KVXWebServiceErrorImpl.h"

#include <fmt/printf.h>

#include "comm/http/KVXIdExceptions.h"
#include "foundation/di/DIComponentManager.h"
#include "foundation/di/KVXComponentAccessors.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXLowerCase.h"
#include "webservices/KVXWebServicesConfig.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/errors/KVXWebServiceFaultDetail.h"

namespace kvx {
namespace {

constexpr const char* KAuthErrorChannel = "Ws.AuthError";
// The SOAP runtime's text for a WSDL it could not load, cut before its first ":".
constexpr std::string_view KWSDLLoadFailure = "Unable to load WSDL File/Location";

bool Contains(std::string_view AText, std::string_view APart) {
  return AText.find(APart) != std::string_view::npos;
}

// The bus may be missing from the injection container; that case is logged at debug level and the
// error object is still built. When GetBus gives nullptr, nothing is sent.
void SendAuthError(const std::string& AFaultMessage) {
  try {
    if (TKVXPtr<IKVXBus> bus = GetBus())
      bus->Send(KAuthErrorChannel, MakeKVX<TKVXString>(AFaultMessage));
  } catch (const EDIInjectableNotFoundException&) {
    UtilsLogDebug(nullptr, "TKVXWebServiceErrorImpl: no bus for %s", KAuthErrorChannel);
  }
}

}  // namespace

std::string WebServiceRSText(const std::string& AKey) {
  std::string text;
  // For example, a key with no known text, such as "RS_X", comes back as "RS_X".
  return GetRSTextEx(AKey, text) ? text : AKey;
}

TKVXWebServiceErrorImpl::TKVXWebServiceErrorImpl(std::string AMessage, std::string AClass,
                                                 bool AIsNetworkException,
                                                 bool AIsAuthenticationException,
                                                 int32_t AExceptionJsonCode)
    : FExceptionMsg(std::move(AMessage)),
      FExceptionClass(std::move(AClass)),
      FIsNetworkException(AIsNetworkException),
      FIsAuthenticationException(AIsAuthenticationException),
      FExceptionJsonCode(AExceptionJsonCode) {}

TKVXWebServiceErrorImpl::TKVXWebServiceErrorImpl(const std::exception* AException) {
  // A null exception leaves every field at its initial value.
  if (!AException) return;
  if (auto* e = dynamic_cast<const ERemotableException*>(AException)) {
    MapRemotable(*e);
  } else if (auto* e = dynamic_cast<const ESOAPHTTPException*>(AException)) {
    MapSOAPHTTP(*e);
  } else if (auto* e = dynamic_cast<const EKVXJSonExceptionResult*>(AException)) {
    FExceptionClass = KVXClassName(typeid(*e));
    FIsNetworkException = false;
    FExceptionJsonCode = e->Code();
    FExceptionMsg = e->what();
  } else {
    MapOther(*AException);
  }
}

void TKVXWebServiceErrorImpl::MapRemotable(const ERemotableException& E) {
  FExceptionClass = "ERemotableException";
  const std::string fault = E.what();
  // Matched in any case; the fault is reported on the bus, yet the object is not flagged as an
  // authentication error.
  if (Contains(KVXLowerCase(fault), "captcha needed")) {
    FIsAuthenticationException = false;
    SendAuthError(fault);
  }
  // Matched case-sensitively; this message replaces any fault detail, and the return skips the
  // detail parsing below.
  if (Contains(fault, "Bad credentials")) {
    FExceptionMsg = WebServiceRSText("RS_ERR_ERRONEOUS_LOGIN_INFOS");
    FIsAuthenticationException = true;
    SendAuthError(fault);
    return;
  }
  // A fault detail in the service namespace carries the server's own exception message and class,
  // which replace the generic ones.
  if (auto detail = ReadFaultDetail(E.FaultDetail(), GetWebServiceNamespaces().Service)) {
    FExceptionMsg = std::move(detail->ExceptionMessage);
    FExceptionClass = std::move(detail->ExceptionClass);
  } else {
    FExceptionMsg = fault;
  }
}

void TKVXWebServiceErrorImpl::MapSOAPHTTP(const ESOAPHTTPException& E) {
  FExceptionClass = "ESOAPHTTPException";
  const int status = E.StatusCode();
  const char* key = nullptr;
  // For example, status 407 gives the RS_ERR_SOAP_AUTH_REQUIRED text formatted with "407" and sets
  // the network flag. Status 500 falls to the generic RS_ERR_SOAP text with the exception's own
  // message and leaves the network flag unchanged.
  switch (status) {
    case 0:
      key = "RS_ERR_SOAP_SERVER_NOT_RESPOND";
      break;
    case 403:
      key = "RS_ERR_SOAP_FORBIDDEN";
      break;
    case 407:
      key = "RS_ERR_SOAP_AUTH_REQUIRED";
      break;
    case 503:
      key = "RS_ERR_SOAP_DNS_NOT_SOLVED";
      break;
    default:
      break;
  }
  if (key) {
    FExceptionMsg = fmt::sprintf(WebServiceRSText(key), std::to_string(status));
    FIsNetworkException = true;
  } else {
    FExceptionMsg = fmt::sprintf(WebServiceRSText("RS_ERR_SOAP"), std::string(E.what()));
  }
}

void TKVXWebServiceErrorImpl::MapOther(const std::exception& E) {
  FExceptionClass = KVXClassName(typeid(E));
  const std::string message = E.what();
  // Only the text before the first ":" is matched, so a message "A: B" is tested as "A".
  const std::string_view cut = std::string_view(message).substr(0, message.find(':'));
  if (Contains(cut, KWSDLLoadFailure)) {
    FExceptionMsg = WebServiceRSText("RS_ERR_URL_NOT_GOOD");
    FIsNetworkException = true;
  } else if (Contains(cut, "Socket Error #") || Contains(KVXLowerCase(cut), "jwt")) {
    FIsNetworkException = true;
    FExceptionMsg = WebServiceRSText("RS_ERR_URL_NOT_GOOD");
    // "Socket Error # 111" is a refused connection: the address is the likely cause.
    if (!Contains(cut, "Socket Error # 111"))
      FExceptionMsg += "\n(" + FExceptionClass + ":" + message + ")";
  } else if (dynamic_cast<const EIdConnectTimeout*>(&E) ||
             dynamic_cast<const EIdReadTimeout*>(&E)) {
    // A server that stops answering, while connecting or mid-reply, is a network failure.
    FExceptionMsg = WebServiceRSText("RSTimeout");
    FIsNetworkException = true;
  } else if (dynamic_cast<const EIdConnClosedGracefully*>(&E)) {
    // A connection closed before the whole reply came: the server did not answer.
    FExceptionMsg = fmt::sprintf(WebServiceRSText("RS_ERR_SOAP_SERVER_NOT_RESPOND"), "0");
    FIsNetworkException = true;
  } else if (FExceptionClass != "EIdOSSLUnderlyingCryptoError") {
    FExceptionMsg = fmt::sprintf(WebServiceRSText("RS_ERR_UNEXCEPTED"), FExceptionClass, message);
  } else {
    // The TLS layer names a pin refusal by its reason; the text is the older layer's sign.
    auto* tls = dynamic_cast<const EIdOSSLUnderlyingCryptoError*>(&E);
    const bool pinned = (tls && tls->Reason() == TKVXTLSFailureReason::tfrPinMismatch) ||
                        Contains(message, "routines::unregistered scheme");
    FExceptionMsg =
        WebServiceRSText(pinned ? "RSPinnedCertificateMismatch" : "RSCertificateCheckFailed");
  }
}

TKVXPtr<IKVXCloneable> TKVXWebServiceErrorImpl::Clone() {
  // Uses IsAuthenticationException() rather than the field, so the clone carries the flag even
  // when only the class name implied it.
  return MakeKVX<TKVXWebServiceErrorImpl>(FExceptionMsg, FExceptionClass, FIsNetworkException,
                                          IsAuthenticationException(), FExceptionJsonCode);
}

std::string TKVXWebServiceErrorImpl::GetExceptionMsg(bool ATranslateContext) {
  if (!ATranslateContext) return FExceptionMsg;
  std::string key = FExceptionMsg;
  // "empty key" is mapped in any case; any other message is tried as a key itself and returned
  // unchanged when no text is known.
  if (KVXLowerCase(key) == "empty key") key = "RSVMMS_EMPTY_KEY";
  std::string text;
  return GetRSTextEx(key, text) ? text : key;
}

bool TKVXWebServiceErrorImpl::IsAuthenticationException() {
  // The class may come from a fault detail, so a server-side AuthenticationFailedException counts
  // as an authentication error whatever the flag says.
  return FIsAuthenticationException ||
         KVXLowerCase(FExceptionClass) == "authenticationfailedexception";
}

TKVXPtr<IKVXWebServiceErrorFactory> NewWebServiceErrorFactory() {
  return MakeKVX<TKVXWebServiceErrorFactoryImpl>();
}

}  // namespace kvx
