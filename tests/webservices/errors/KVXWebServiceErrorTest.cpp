/*
 * Tests how TKVXWebServiceErrorImpl, built from a caught exception, maps each failure kind into a
 * message, a class name, network and authentication flags, and a JSON code. A table of cases pairs
 * a factory for a fresh exception with the values expected from each getter. Detail builds a SOAP
 * fault detail element in a chosen namespace. Further tests cover the auth-error messages posted
 * on the recording bus for captcha and bad-credential faults, translation of stored messages that
 * are resource names, and Clone.
 */
#include "webservices/errors/KVXWebServiceErrorImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KVXWebServicesTestSupport.h"
#include "comm/http/KVXIdExceptions.h"
#include "foundation/object/KVXBoxedValues.h"
#include "webservices/errors/KVXWebServiceExceptions.h"

namespace kvx {
namespace {

// Expected text for connection failures such as refused ports, unreachable hosts, JWT and WSDL
// errors; some cases append the original exception class and text in parentheses.
const std::string KUrlNotGood =
    "Can't connect to the server. Check that the URL you entered is correct.\r\n"
    "If you use a proxy, check also your proxy settings.";

// Wraps class and message in a WebServiceExceptionDetails element whose ns1 prefix is bound to
// ANamespace. The cases show the values are used only when that namespace is the service one, with
// or without a trailing slash.
std::string Detail(const std::string& ANamespace, const std::string& AClass,
                   const std::string& AMessage) {
  return "<detail><ns1:WebServiceExceptionDetails xmlns:ns1=\"" + ANamespace +
         "\"><ns1:exceptionClass>" + AClass + "</ns1:exceptionClass><ns1:exceptionMessage>" +
         AMessage + "</ns1:exceptionMessage></ns1:WebServiceExceptionDetails></detail>";
}

// One row of the mapping table: Make builds the exception, and the remaining fields are the
// expected getter results.
struct TMappingCase {
  const char* Name;
  std::function<std::unique_ptr<std::exception>()> Make;
  std::string Message;
  std::string Class;
  bool Network;
  bool Auth;
  int32_t Code;
};

// Captures the constructor arguments by value, so each call of the returned factory builds a new
// E.
template <class E, class... A>
std::function<std::unique_ptr<std::exception>()> Raise(A... AArgs) {
  return [=] { return std::make_unique<E>(AArgs...); };
}

TEST(KVXWebServiceError, MapsEachKindOfFailure) {
  test::SetUpWebServiceProcess();
  test::TRecordingBus::Bind();
  const std::string ns = "http://services.vmms.varnel.example";
  // HTTP 0, 403, 407 and 503, and a connection closed mid-reply, count as network failures with
  // proxy hints, while 500 is reported as a SOAP error and not as a network one. Only the REST
  // error carries a JSON code other than -1. A pin mismatch is recognised either from the failure
  // reason or from the older layer's error text.
  const TMappingCase cases[] = {
      {"fault without detail", Raise<ERemotableException>(std::string("Meeting is locked")),
       "Meeting is locked", "ERemotableException", false, false, -1},
      {"detail, namespace without slash",
       Raise<ERemotableException>(std::string("fault"), Detail(ns, "MeetingNotFound", "No such")),
       "No such", "MeetingNotFound", false, false, -1},
      {"detail, namespace with slash",
       Raise<ERemotableException>(std::string("fault"), Detail(ns + "/", "X", "With slash")),
       "With slash", "X", false, false, -1},
      {"detail in another namespace",
       Raise<ERemotableException>(std::string("fault"), Detail("urn:other", "X", "Other")), "fault",
       "ERemotableException", false, false, -1},
      {"detail without its message",
       Raise<ERemotableException>(
           std::string("fault"),
           std::string("<detail><WebServiceExceptionDetails xmlns=\"" + ns +
                       "/\"><exceptionClass>C</exceptionClass></WebServiceExceptionDetails>"
                       "</detail>")),
       "", "C", false, false, -1},
      {"HTTP 0", Raise<ESOAPHTTPException>(std::string("no status"), 0),
       "(0) : Can't reach the server. If you use a proxy, check your proxy settings.",
       "ESOAPHTTPException", true, false, -1},
      {"HTTP 403", Raise<ESOAPHTTPException>(std::string("Forbidden"), 403),
       "(403) : The access to the server is forbidden by your proxy.", "ESOAPHTTPException", true,
       false, -1},
      {"HTTP 407", Raise<ESOAPHTTPException>(std::string("Proxy"), 407),
       "(407) : An authentication is required by your proxy.", "ESOAPHTTPException", true, false,
       -1},
      {"HTTP 503", Raise<ESOAPHTTPException>(std::string("Unavailable"), 503),
       "(503) : It seems that the domain name of the server to which you try to connect can not "
       "be solved by your proxy.",
       "ESOAPHTTPException", true, false, -1},
      {"HTTP 500", Raise<ESOAPHTTPException>(std::string("Internal Server Error"), 500),
       "A SOAP error has occurred with the following message : Internal Server Error",
       "ESOAPHTTPException", false, false, -1},
      {"REST error body", Raise<EKVXJSonExceptionResult>(42, std::string("Quota exceeded")),
       "42: Quota exceeded", "EKVXJSonExceptionResult", false, false, 42},
      {"refused port", Raise<EIdSocketError>(111, std::string("Connection refused")), KUrlNotGood,
       "EIdSocketError", true, false, -1},
      {"no route", Raise<EIdSocketError>(113, std::string("No route to host")),
       KUrlNotGood + "\n(EIdSocketError:Socket Error # 113\nNo route to host)", "EIdSocketError",
       true, false, -1},
      {"jwt", Raise<EKVXException>(std::string("JWT expired")),
       KUrlNotGood + "\n(EKVXException:JWT expired)", "EKVXException", true, false, -1},
      {"WSDL",
       Raise<EKVXException>(std::string("Unable to load WSDL File/Location: x.  Error [y]")),
       KUrlNotGood, "EKVXException", true, false, -1},
      {"time-out", Raise<EIdConnectTimeout>(), "connection timeout", "EIdConnectTimeout", true,
       false, -1},
      {"read time-out", Raise<EIdReadTimeout>(), "connection timeout", "EIdReadTimeout", true,
       false, -1},
      {"closed mid-reply", Raise<EIdConnClosedGracefully>(),
       "(0) : Can't reach the server. If you use a proxy, check your proxy settings.",
       "EIdConnClosedGracefully", true, false, -1},
      {"pin",
       Raise<EIdOSSLUnderlyingCryptoError>(std::string("pin"),
                                           TKVXTLSFailureReason::tfrPinMismatch),
       "RSPinnedCertificateMismatch", "EIdOSSLUnderlyingCryptoError", false, false, -1},
      {"older layer's pin text",
       Raise<EIdOSSLUnderlyingCryptoError>(std::string("error:0A000086:SSL routines::unregistered "
                                                       "scheme"),
                                           TKVXTLSFailureReason::tfrOther),
       "RSPinnedCertificateMismatch", "EIdOSSLUnderlyingCryptoError", false, false, -1},
      {"chain",
       Raise<EIdOSSLUnderlyingCryptoError>(std::string("chain"),
                                           TKVXTLSFailureReason::tfrChainOrHost),
       "The server's certificate could not be verified.", "EIdOSSLUnderlyingCryptoError", false,
       false, -1},
      {"other", Raise<EKVXException>(std::string("boom: now")),
       "An unexpected error (EKVXException) has occurred with the following message : boom: now",
       "EKVXException", false, false, -1},
  };
  // SCOPED_TRACE tags every failure inside the loop with the row's name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto e = c.Make();
    // e owns the exception and outlives every getter call below.
    auto error = MakeKVX<TKVXWebServiceErrorImpl>(e.get());
    EXPECT_EQ(error->GetExceptionMsg(false), c.Message);
    EXPECT_EQ(error->GetExceptionClass(), c.Class);
    EXPECT_EQ(error->IsNetworkException(), c.Network);
    EXPECT_EQ(error->IsAuthenticationException(), c.Auth);
    EXPECT_EQ(error->GetExceptionJSonCode(), c.Code);
  }
  // No row of the table posts a message on the bus.
  EXPECT_TRUE(test::TRecordingBus::Take().empty());

  // The cast selects the pointer constructor, and a null exception must be accepted.
  auto none = MakeKVX<TKVXWebServiceErrorImpl>(static_cast<const std::exception*>(nullptr));
  EXPECT_EQ(none->GetExceptionMsg(false), "");
  EXPECT_EQ(none->GetExceptionClass(), "");
  EXPECT_EQ(none->GetExceptionJSonCode(), -1);
}

TEST(KVXWebServiceError, CaptchaAndBadCredentialsTellTheBusTwice) {
  test::SetUpWebServiceProcess();
  test::TRecordingBus::Bind();
  // Drains anything posted during setup, so the count below covers only this fault.
  test::TRecordingBus::Take();
  const std::string fault = "Captcha NEEDED after Bad credentials";
  // The fault holds both "Captcha NEEDED" and "Bad credentials", and maps to the invalid email or
  // password text.
  auto error = MakeKVX<TKVXWebServiceErrorImpl>(ERemotableException(fault));
  EXPECT_EQ(error->GetExceptionMsg(false), "Invalid email or password.");
  EXPECT_TRUE(error->IsAuthenticationException());
  const auto messages = test::TRecordingBus::Take();
  // Both messages go to Ws.AuthError and carry the raw fault text.
  ASSERT_EQ(messages.size(), 2u);
  for (const auto& m : messages) {
    EXPECT_EQ(m.Channel, "Ws.AuthError");
    auto text = Supports<IKVXString>(m.Payload);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetValue(), fault);
  }
  // "Bad credentials" is matched case-sensitively; the captcha alone keeps the fault's text.
  auto captcha =
      MakeKVX<TKVXWebServiceErrorImpl>(ERemotableException("captcha needed, bad credentials"));
  EXPECT_EQ(captcha->GetExceptionMsg(false), "captcha needed, bad credentials");
  EXPECT_FALSE(captcha->IsAuthenticationException());
  // The lowercase captcha fault still posts one bus message, although it is not an authentication
  // error.
  EXPECT_EQ(test::TRecordingBus::Take().size(), 1u);
}

TEST(KVXWebServiceError, TranslatesMessagesThatAreResourceNames) {
  test::SetUpWebServiceProcess();
  struct {
    std::string Stored;
    std::string Translated;
  } cases[] = {
      {"EMPTY Key", "Your authentication information has changed: you must re-authenticate."},
      {"RSTimeout", "connection timeout"},
      {"A plain server message", "A plain server message"},
  };
  // With false the stored text comes back unchanged. With true, text that names a resource is
  // replaced by that resource's text, and any other text passes through.
  for (const auto& c : cases) {
    auto error = MakeKVX<TKVXWebServiceErrorImpl>(c.Stored, "C", false, false, -1);
    EXPECT_EQ(error->GetExceptionMsg(false), c.Stored);
    EXPECT_EQ(error->GetExceptionMsg(true), c.Translated);
  }
}

TEST(KVXWebServiceError, CloneKeepsTheValuesAndTheServerAuthenticationClass) {
  test::SetUpWebServiceProcess();
  // The authentication flag comes from the server exception class in the detail, here in the
  // service namespace with a trailing slash, and must survive Clone.
  auto error = MakeKVX<TKVXWebServiceErrorImpl>(
      ERemotableException("fault", Detail("http://services.vmms.varnel.example/",
                                          "authenticationFailedException", "Token expired")));
  EXPECT_TRUE(error->IsAuthenticationException());
  auto clone = Supports<IKVXWebServiceError>(error->Clone());
  ASSERT_TRUE(clone);
  // Clone gives a distinct object, not the same instance.
  EXPECT_NE(clone.get(), static_cast<IKVXWebServiceError*>(error.get()));
  EXPECT_EQ(clone->GetExceptionMsg(false), "Token expired");
  EXPECT_EQ(clone->GetExceptionClass(), "authenticationFailedException");
  EXPECT_TRUE(clone->IsAuthenticationException());
  EXPECT_EQ(clone->GetExceptionJSonCode(), -1);
}

}  // namespace
}  // namespace kvx
