// The SOAP runtime and the version, token and device-token services against the SOAP test
// peer (tests/peers/soap_server.py), which answers hand-written envelopes and reports what it
// received.
#include <gtest/gtest.h>

#include "KVXSoapPeerFixture.h"
#include "foundation/object/KVXBoxedValues.h"
#include "webservices/async/KVXAsyncServiceFactoryImpl.h"
#include "webservices/errors/KVXWebServiceError.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/services/token/KVXTokenServiceBinding.h"
#include "webservices/services/token/KVXTokenWebServiceImpl.h"
#include "webservices/services/version/KVXVersionWebServiceImpl.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {
namespace {

using nlohmann::json;
using test::RefusedPort;
using test::TFixedRetriever;

class SoapServicesPeerTest : public test::TSoapPeerTest {};

// Request() returns the peer's JSON report of the last envelope it received. The token refresh
// goes out with an empty SOAPAction (just the two quotes) and with no SOAP header at all, even
// though the first argument is empty.
TEST_F(SoapServicesPeerTest, TokenRefreshGoesWithoutAHeader) {
  auto client = Supports<IKVXTokenWebService>(Client<TKVXTokenWebServiceFactoryImpl>());
  ASSERT_TRUE(client);
  auto token = client->refreshMyToken("", "alice@example.com");
  const json r = Request();
  EXPECT_EQ(r["path"], "/duva/services/TokenService?wsdl");
  EXPECT_EQ(r["operation"], "refreshMyToken");
  EXPECT_EQ(r["namespace"], "http://services.vmms.varnel.example/");
  EXPECT_EQ(r["soapaction"], "\"\"");
  EXPECT_EQ(r["content_type"], "text/xml; charset=utf-8");
  // The empty first argument is still sent as its own arg0 element rather than being left out.
  EXPECT_EQ(r["args"], (json{{"arg0", ""}, {"arg1", "alice@example.com"}}));
  EXPECT_TRUE(r["header"].is_null());
  ASSERT_TRUE(token);
  EXPECT_EQ(token->GetRefreshToken(), "refresh-2");
  EXPECT_EQ(token->GetRefreshTokenExpiryDelay(), 86400);
  EXPECT_EQ(token->GetSessionToken(), "jwt:session-2");
  EXPECT_EQ(token->GetSessionTokenExpiryDelay(), 900);
  EXPECT_EQ(token->GetRememberMeToken(), "");
  // The retriever records one URL per call, built from Address() plus the service path. Because
  // the peer saw "/duva/services/TokenService?wsdl", Address() must end in "/duva/".
  EXPECT_EQ(Retriever->URLs, std::vector<std::string>{Address() + "services/TokenService?wsdl"});
}

// Every case builds a fresh client, so each header reflects only that case's password.
TEST_F(SoapServicesPeerTest, DeviceTokensCarryTheHeaderAndOnlyAssignedFields) {
  const struct {
    std::string Password, Sent;
  } cases[] = {
      {"s\xC3\xA9same", "enc:c8Opc2FtZQ=="},  // the stored password, protected
      {"jwt:abc.def", "jwt:abc.def"},
  };
  // A password that already has the "jwt:" form is sent unchanged. Any other password is sent in
  // its protected "enc:" form, so the stored text never appears in the header.
  for (const auto& c : cases) {
    auto client = Supports<IKVXDeviceTokenWebService>(
        Client<TKVXDeviceTokenWebServiceFactoryImpl>(c.Password));
    ASSERT_TRUE(client);
    client->SendToken(TDeviceType::iOS_voip, "push-1");
    const json r = Request();
    EXPECT_EQ(r["path"], "/duva/services/DeviceTokenService?wsdl");
    // arg0 holds only the two fields that SendToken assigns. The enum value iOS_voip is written as
    // "IOS_VOIP".
    EXPECT_EQ(r["args"], (json{{"arg0", {{"deviceType", "IOS_VOIP"}, {"token", "push-1"}}}}));
    // The header carries mustUnderstand "1" and every credential from the connection infos,
    // including captcha and challenge.
    EXPECT_EQ(r["header"], (json{{"mustUnderstand", "1"},
                                 {"Username", "alice"},
                                 {"Password", c.Sent},
                                 {"Captcha", "cap"},
                                 {"Challenge", "chal"}}));
  }
}

// The async factory takes a proxy cache and the retriever. SetUp must hand the service its
// connection infos before any call, and Deliver gives back the object the async call produced.
TEST_F(SoapServicesPeerTest, TheVersionServiceAnswersThroughItsAsyncFactory) {
  auto factory = NewAsyncVersionServiceFactory(MakeKVX<test::TCountingProxyCache>(), Retriever);
  auto service = Supports<IKVXAsyncVersionService>(factory->CreateAsyncService());
  ASSERT_TRUE(service);
  service->SetUp(TKVXPtr<IKVXBaseConnectInfos>(FInfos));
  auto infos = Supports<IKVXVersionInfos>(Deliver(service->GetVersionInfos()));
  const json r = Request();
  EXPECT_EQ(r["path"], "/duva/services/VersionService?wsdl");
  EXPECT_TRUE(r["header"].is_null());
  ASSERT_TRUE(infos);
  EXPECT_EQ(infos->GetProtocolVersion().ProgramType, 17);
  EXPECT_EQ(infos->GetProtocolVersion().Major, 1);
  EXPECT_EQ(infos->GetProtocolVersion().Minor, 7);
  EXPECT_EQ(infos->GetInstallerUrl(), "https://127.0.0.1/dl/VarnelClientKVX.exe");
  EXPECT_EQ(infos->GetUpdPath(), "http://127.0.0.1:8080/upd/latest.xml?x=1");
  EXPECT_TRUE(infos->GetDelegateAuth());
  EXPECT_FALSE(infos->GetPinCodeEnabled());
  EXPECT_TRUE(infos->GetFreeRegistrationEnabled());
  EXPECT_EQ(infos->GetServerName(), "Varnel Test");
  EXPECT_EQ(infos->GetSsoUrl(), "https://sso.example/login");
  EXPECT_TRUE(infos->GetOTPEnabled());
  EXPECT_EQ(infos->GetTOTPLength(), 6);

  // The platform name travels as arg0. The peer answers it with a different record (ProgramType 12
  // instead of 17), which shows the two calls are really distinct.
  auto other = Supports<IKVXVersionInfos>(Deliver(service->GetVersionInfosForPlatform("linux")));
  EXPECT_EQ(Request()["args"], (json{{"arg0", "linux"}}));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->GetProtocolVersion().ProgramType, 12);
  EXPECT_EQ(other->GetHelpPath(), "help/index.html");
}

// Before any fault is scripted, SendToken comes back as a boxed true. This shows that success is
// reported as a value, not as an error object.
TEST_F(SoapServicesPeerTest, FailuresBecomeErrorObjects) {
  auto factory = NewAsyncDeviceTokenServiceFactory(MakeKVX<test::TCountingProxyCache>(), Retriever);
  auto service = Supports<IKVXAsyncDeviceTokenService>(factory->CreateAsyncService());
  ASSERT_TRUE(service);
  service->SetUp(TKVXPtr<IKVXBaseConnectInfos>(FInfos));
  auto sent = Supports<IKVXBoolean>(Deliver(service->SendToken(TDeviceType::Android, "t")));
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->GetValue());
  Request();

  struct TCase {
    const char* Script;
    std::string Class;
    std::string Message;
    bool Network;
  };
  // Each Script sets how the peer answers the next request. A known fault code maps to its own
  // exception class, while an unrecognised fault stays ERemotableException. HTTP 500 counts as a
  // SOAP error, and only 503 is flagged as a network failure.
  const TCase cases[] = {
      {R"({"fault": "fault_meeting_not_found"})", "MeetingNotFoundException",
       "The meeting does not exist.", false},
      {R"({"fault": "fault_invalid_token"})", "ERemotableException", "Invalid refresh token",
       false},
      {R"({"status": 500})", "ESOAPHTTPException",
       "A SOAP error has occurred with the following message : ", false},
      {R"({"status": 503})", "ESOAPHTTPException", "(503) : It seems", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    Script(c.Script);
    auto error = AsWebServiceError(Deliver(service->SendToken(TDeviceType::iOS, "t")));
    Request();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetExceptionClass(), c.Class);
    // rfind from position 0 only tests whether the message starts with the expected text, so any
    // details after that prefix are allowed.
    EXPECT_EQ(error->GetExceptionMsg(false).rfind(c.Message, 0), 0u)
        << error->GetExceptionMsg(false);
    EXPECT_EQ(error->IsNetworkException(), c.Network);
  }

  // Pointing the address at a refused port gives EIdSocketError, marked as a network failure. Its
  // message must not contain the raw "Socket Error" text.
  FInfos->SetVMMSAddress("http://127.0.0.1:" + std::to_string(RefusedPort()) + "/duva/");
  auto refused = AsWebServiceError(Deliver(service->SendToken(TDeviceType::iOS, "t")));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetExceptionClass(), "EIdSocketError");
  EXPECT_TRUE(refused->IsNetworkException());
  EXPECT_EQ(refused->GetExceptionMsg(false).find("Socket Error"), std::string::npos);
}

// The helper is built by hand, so FReceiveTimeout can be lowered to 300 while the peer waits 3000
// ms before answering. That timeout surfaces as an EKVXException.
TEST_F(SoapServicesPeerTest, ASlowOrSilentServerFailsTheCall) {
  auto helper = MakeKVX<TKVXSoapWebServiceHelper>(nullptr, NewTokenServicePortTypeGetter());
  helper->FReceiveTimeout = 300;
  helper->SetServicePort(Address());
  TKVXTokenWebService client{TKVXPtr<IKVXWebServiceHelper>(helper)};
  Script(R"({"delay_ms": 3000})");
  EXPECT_THROW(client.refreshMyToken("r", "u"), EKVXException);
  Request();
  // When the peer closes the connection, the result is an ESOAPHTTPException with status 0,
  // because no HTTP status line ever arrived.
  Script(R"({"close": true})");
  try {
    client.refreshMyToken("r", "u");
    ADD_FAILURE() << "no failure";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_EQ(e.StatusCode(), 0);
  }
  Request();
}

TEST_F(SoapServicesPeerTest, AProxyWithoutPortIsNoProxy) {
  // The retriever reports a proxy host with port 0. The call must still reach the peer directly,
  // as if no proxy were set.
  Retriever = MakeKVX<TFixedRetriever>("127.0.0.1", 0);
  auto client = Supports<IKVXTokenWebService>(Client<TKVXTokenWebServiceFactoryImpl>());
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->refreshMyToken("r", "u"));
  EXPECT_EQ(Request()["operation"], "refreshMyToken");
}

// The helper is never given a service port, so the call throws EKVXWebServiceNotPrepared before
// any request is sent. That is why this test never reads Request().
TEST_F(SoapServicesPeerTest, NoPortTypeMeansNoCall) {
  TKVXTokenWebService client{
      MakeKVX<TKVXSoapWebServiceHelper>(nullptr, NewTokenServicePortTypeGetter())};
  EXPECT_THROW(client.refreshMyToken("r", "u"), EKVXWebServiceNotPrepared);
}

}  // namespace
}  // namespace kvx
