// The sign-in client against the REST peer over HTTPS: every operation's verb, path and body as
// the server decodes them, refused and renewed logins, and the version rule on the wire.
#include "rest/clients/KVXLoginServiceRESTImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KVXJX2TestFamily.h"
#include "KVXRestPeerFixture.h"
#include "KVXSignInTestSupport.h"
#include "KVXTestLogCapture.h"
#include "comm/proxy/KVXProxySettingsRetriever.h"

namespace kvx {
namespace {

using test::json;
using test::RecordedFields;

// The path prefix of every target the peer records, and the path part of BaseURI().
const std::string KApi = "/duva/services/json";
// The peer's token fixture (tests/peers/rest_fixtures/userToken.json).
const TValue KFixtureSession("jwt:eyJhbGciOiJIUzI1NiJ9.c2Vzc2lvbg.sig");

// Acts as both factory and retriever, so each proxy lookup the client makes is recorded in URLs.
class TRecordingRetrieverFactory : public TKVXInterfacedObject,
                                   public virtual IKVXProxySettingsRetriever,
                                   public virtual IKVXProxySettingsRetrieverFactory {
 public:
  // Direct connections; the URLs asked for are kept.
  TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string& AURL) override {
    // Each call appends one entry, so the count equals the number of requests made.
    URLs.push_back(AURL);
    return nullptr;
  }
  TKVXPtr<IKVXProxySettingsRetriever> CreateProxySettingsRetriever() override {
    // Returns this same object, so the URLs land in the list the test reads through FRetriever.
    return TKVXPtr<IKVXProxySettingsRetriever>(this);
  }
  std::vector<std::string> URLs;
};

using TLoginCall = std::function<TKVXPtr<IKVXInterface>(
    IKVXLoginServiceREST&, const TKVXPtr<IKVXConnectInfos>&, const TKVXPtr<IKVXJX2RequestInfos>&,
    const TKVXPtr<IKVXJX2RequestInfos>&, const TKVXPtr<IJX2>&)>;

template <class I>
TLoginCall Op(TKVXPtr<I> (IKVXLoginServiceREST::*AOperation)(KVX_REST_ENDPOINT_PARAMS)) {
  return [AOperation](IKVXLoginServiceREST& AClient, const TKVXPtr<IKVXConnectInfos>& AConnect,
                      const TKVXPtr<IKVXJX2RequestInfos>& ASvc,
                      const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo, const TKVXPtr<IJX2>& AReq) {
    // The result is widened to IKVXInterface. The test then queries it for IKVXJX2Response or
    // IUserToken.
    return TKVXPtr<IKVXInterface>((AClient.*AOperation)(AConnect, ASvc, AReqInfo, AReq));
  };
}

// The device description as a login scene makes it: braces stored, detail record present.
TKVXPtr<IDeviceInfoDto> Device() {
  // Built with meta infos, so the body carries "metadata". The braces of "{6F1C-22AB}" are gone in
  // KDeviceSent.
  return GetDeviceInfoDto(test::FakeDeviceInfos("{6F1C-22AB}", true));
}
const json KDeviceSent = {{"installUid", "6F1C-22AB"},
                          {"type", "Windows32"},
                          {"protocolVersion", "17.1.11"},
                          {"metadata",
                           {{"os", "Debian GNU/Linux 12 (bookworm) 6.1.0"},
                            {"language", "fr"},
                            {"timezone", "Europe/Paris"}}}};

// With the pair, captcha and challenge are sent as empty strings, as passwordSent shows. Without
// it, the peer answers 400. The device is built without metas, so this body has no "metadata".
TKVXPtr<IJX2> PasswordLogin(bool AWithCaptchaPair = true) {
  auto login = MakeKVX<TLoginWithPasswordAndCaptchaDto>();
  login->Setusername("alice");
  login->Setpassword("s3cret");
  if (AWithCaptchaPair) {
    login->Setcaptcha("");
    login->Setchallenge("");
  }
  login->SetdeviceInfo(GetDeviceInfoDto(test::FakeDeviceInfos("{6F1C-22AB}", false)));
  return TKVXPtr<IJX2>(login);
}

TKVXPtr<IJX2> RememberMeLogin() {
  auto login = MakeKVX<TLoginWithRememberMeTokenDto>();
  login->SetdeviceInfo(Device());
  login->SetrememberMeToken("remember-91c2");
  return TKVXPtr<IJX2>(login);
}

TKVXPtr<IJX2> CodeLogin() {
  auto login = MakeKVX<TLoginWithAuthorizationCodeDto>();
  login->SetdeviceInfo(Device());
  login->Setcode("sso-4411");
  return TKVXPtr<IJX2>(login);
}

TKVXPtr<IJX2> Refresh() {
  auto refresh = MakeKVX<TRefreshTokenDto>();
  refresh->SetrefreshToken("refresh-7f3a");
  refresh->Setusername("alice");
  return TKVXPtr<IJX2>(refresh);
}

class KVXLoginServiceRESTPeerTest : public test::TRestPeerTest {
 protected:
  // A client as the asynchronous login service gets it: from the factory, for the peer's server.
  TKVXPtr<IKVXLoginServiceREST> Client() {
    // The factory gets the recording retriever, so every URL it asks about is kept.
    auto factory = MakeKVX<TKVXLoginServiceRESTFactoryImpl>(
        MakeKVX<TKVXWebServiceFactoryHelperImpl>(), FRetriever);
    auto client = Supports<IKVXLoginServiceREST>(
        factory->CreateWebService("", TKVXSecureString(), "", "", Origin() + "/"));
    EXPECT_TRUE(client);
    return client;
  }
  // Per-call infos of the sign-in scenes: no bearer token with a login.
  static TKVXPtr<IKVXJX2RequestInfos> SignInInfos() {
    auto infos = MakeKVX<TKVXJX2RequestInfos>();
    // Not managed, so no bearer token is added even though tokens are stored.
    infos->SetManaged(false);
    // Tag 1 is read back later from the response's request infos.
    infos->SetTag(1);
    return infos;
  }
  // The stored session keeps its "jwt:" prefix, which the Authorization header drops: "jwt:before"
  // is sent as "Bearer before".
  void StoreTokens(const char* ASession) {
    auto token = MakeKVX<TUserToken>();
    token->SetsessionToken(ASession);
    token->SetrememberMeToken("remember-old");
    FConnectInfos->GetREST()->SetTokens(TKVXPtr<IUserToken>(token));
    // 3.25 is a marker value: a refused login must leave it as it is, and a successful one must
    // raise it.
    FConnectInfos->GetREST()->SetLastUpdate(3.25);
  }
  static TKVXPtr<IKVXJX2ResponseInfos> InfosOf(const TKVXPtr<IKVXInterface>& AResult) {
    auto response = Supports<IKVXJX2Response>(AResult);
    // Null when the result is not a response object.
    return response ? response->GetInfos() : nullptr;
  }

  TKVXPtr<TRecordingRetrieverFactory> FRetriever = MakeKVX<TRecordingRetrieverFactory>();
};

TEST_F(KVXLoginServiceRESTPeerTest, EveryOperationReachesItsEndpoint) {
  auto otp = MakeKVX<TLoginWithOtpDto>();
  otp->Setlogin("alice");
  otp->Setcaptcha("kq7x");
  otp->Setchallenge("c-55");
  otp->SetdeviceInfo(Device());
  otp->Setotp("123456");
  auto otpRequest = MakeKVX<TLoginRequestOtpDto>();
  otpRequest->Setlogin("alice@example.test");
  auto apiKey = MakeKVX<test::TJX2TestUserDto>();  // the caller's own data object
  apiKey->Setemail("robot@example.test");
  apiKey->SetfullName("key-0042");

  // nlohmann::json compares objects without regard to member order, so this order need not match
  // the wire.
  const json passwordSent = {
      {"captcha", ""},
      {"password", "s3cret"},
      {"challenge", ""},
      {"deviceInfo",
       {{"installUid", "6F1C-22AB"}, {"type", "Windows32"}, {"protocolVersion", "17.1.11"}}},
      {"username", "alice"}};
  const json rememberSent = {{"deviceInfo", KDeviceSent}, {"rememberMeToken", "remember-91c2"}};
  const json codeSent = {{"deviceInfo", KDeviceSent}, {"code", "sso-4411"}};
  const json refreshSent = {{"refreshToken", "refresh-7f3a"}, {"username", "alice"}};
  const struct {
    const char* Name;
    TLoginCall Call;
    const char* Verb;
    const char* Path;
    TKVXPtr<IJX2> Req;
    json Sent;  // null: no body
    // Whether the result must also be an IUserToken carrying the fixture session.
    bool Token;
  } cases[] = {
      {"GenerateOtp",
       Op(&IKVXLoginServiceREST::GenerateOtp),
       "POST",
       "/login/otp/send-request",
       TKVXPtr<IJX2>(otpRequest),
       {{"login", "alice@example.test"}},
       false},
      {"GetOutlookTokens", Op(&IKVXLoginServiceREST::GetOutlookTokens), "GET",
       "/outlook/login/tokens", nullptr, nullptr, true},
      {"LoginWithApiKey",
       Op(&IKVXLoginServiceREST::LoginWithApiKey),
       "POST",
       "/v1/login/apikey",
       TKVXPtr<IJX2>(apiKey),
       {{"email", "robot@example.test"}, {"fullName", "key-0042"}},
       true},
      {"LoginWithAuthorizationCode", Op(&IKVXLoginServiceREST::LoginWithAuthorizationCode), "POST",
       "/login/sso", CodeLogin(), codeSent, true},
      {"LoginWithAuthorizationCode_1", Op(&IKVXLoginServiceREST::LoginWithAuthorizationCode_1),
       "POST", "/v1/login/authorization-code", CodeLogin(), codeSent, true},
      {"LoginWithOtp",
       Op(&IKVXLoginServiceREST::LoginWithOtp),
       "POST",
       "/login/otp",
       TKVXPtr<IJX2>(otp),
       {{"login", "alice"},
        {"captcha", "kq7x"},
        {"challenge", "c-55"},
        {"deviceInfo", KDeviceSent},
        {"otp", "123456"}},
       true},
      {"LoginWithPassword", Op(&IKVXLoginServiceREST::LoginWithPassword), "POST", "/login/password",
       PasswordLogin(), passwordSent, true},
      {"LoginWithPassword_1", Op(&IKVXLoginServiceREST::LoginWithPassword_1), "POST",
       "/v1/login/password", PasswordLogin(), passwordSent, true},
      {"LoginWithRememberMeToken", Op(&IKVXLoginServiceREST::LoginWithRememberMeToken), "POST",
       "/login/remember-me-token", RememberMeLogin(), rememberSent, true},
      {"LoginWithRememberMeToken_1", Op(&IKVXLoginServiceREST::LoginWithRememberMeToken_1), "POST",
       "/v1/login/remember-me-token", RememberMeLogin(), rememberSent, true},
      {"RefreshToken", Op(&IKVXLoginServiceREST::RefreshToken), "POST", "/login/refresh-token",
       Refresh(), refreshSent, true},
      {"RefreshToken_1", Op(&IKVXLoginServiceREST::RefreshToken_1), "POST", "/v1/login/refresh",
       Refresh(), refreshSent, true},
  };
  // One client serves every case, so a token stored by one case must not leak into the next.
  auto client = Client();
  ASSERT_TRUE(client);
  // Captured after the client is built, so the capture covers every call in the table.
  test::TLogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The add-in's token call is managed: it carries the session of the login made before it.
    const bool managed = c.Sent.is_null();
    // Reset before each case, because token cases replace the stored session with the fixture's.
    StoreTokens("jwt:before");
    auto infos = managed ? MakeKVX<TKVXJX2RequestInfos>() : SignInInfos();
    // A fresh ServiceInfos per call supplies the base URI the target is built from.
    auto result = c.Call(*client, FConnectInfos, ServiceInfos(), infos, c.Req);
    // Waits up to sixty seconds for the peer's record of this request.
    const json r = Received();
    EXPECT_EQ(r["verb"], c.Verb);
    EXPECT_EQ(r["target"], KApi + c.Path);
    EXPECT_EQ(r["json"], c.Sent);
    // Exactly one Content-Type field, even on the GET that has no body.
    EXPECT_EQ(RecordedFields(r, "Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(RecordedFields(r, "Authorization"),
              managed ? std::vector<std::string>{"Bearer before"} : std::vector<std::string>{});

    auto answer = InfosOf(result);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetSuccess(), TValue(true));
    auto token = Supports<IUserToken>(result);
    EXPECT_EQ(bool(token), c.Token);
    if (c.Token) {
      // Both the answer and the connection's stored tokens hold the fixture session.
      EXPECT_EQ(token->GetsessionToken(), KFixtureSession);
      EXPECT_EQ(FConnectInfos->GetREST()->GetTokens()->GetsessionToken(), KFixtureSession);
    } else {
      // The one-time-password request answers no body; the tokens stay.
      EXPECT_EQ(answer->GetStatusCode(), TValue(204));
      // The 204 answer has an empty body and no token.
      EXPECT_EQ(answer->GetBody(), TValue(""));
      EXPECT_EQ(FConnectInfos->GetREST()->GetTokens()->GetsessionToken(), TValue("jwt:before"));
    }
  }
  // No line of the log shows a secret of a login body or answer.
  for (const char* secret :
       {"s3cret", "123456", "remember-91c2", "sso-4411", "refresh-7f3a", "eyJhbGciOiJIUzI1NiJ9"})
    EXPECT_FALSE(log.Log->Contains(secret)) << secret;
  // The helper's retriever was asked for every call's URL.
  ASSERT_EQ(FRetriever->URLs.size(), std::size(cases));
  // The first case's URL is built from the base URI in ServiceInfos, not from the origin given to
  // the factory.
  EXPECT_EQ(FRetriever->URLs[0], BaseURI() + "/login/otp/send-request");
}

TEST_F(KVXLoginServiceRESTPeerTest, ARefusedLoginReportsTheServersErrorAndKeepsTheTokens) {
  StoreTokens("jwt:kept");
  const auto kept = FConnectInfos->GetREST()->GetTokens();
  // The peer answers the next request with this 401 and an exception object in its body.
  Script({{"status", 401},
          {"reason", "Unauthorized"},
          {"json", {{"exception", {{"code", 401}, {"message", "Bad credentials"}}}}}});
  auto result =
      Client()->LoginWithPassword(FConnectInfos, ServiceInfos(), SignInInfos(), PasswordLogin());
  // Consumes this request's record, so the later Received() gets the second login's request.
  Received();
  ASSERT_TRUE(result);
  // The result is still a token object, but the server's refusal leaves each of these five members
  // empty.
  for (const auto& member :
       {result->GetsessionToken(), result->GetrefreshToken(), result->GetrememberMeToken(),
        result->GetsessionTokenExpiryDelay(), result->GetrefreshTokenExpiryDelay()})
    EXPECT_TRUE(member.IsEmpty());
  auto infos = InfosOf(TKVXPtr<IKVXInterface>(result));
  ASSERT_TRUE(infos);
  EXPECT_EQ(infos->GetSuccess(), TValue(false));
  EXPECT_EQ(infos->GetStatusCode(), TValue(401));
  ASSERT_TRUE(infos->GetRestExceptionData());
  EXPECT_EQ(infos->GetRestExceptionData()->Getcode(), TValue(401));
  EXPECT_EQ(infos->GetRestExceptionData()->Getmessage(), TValue("Bad credentials"));
  // The per-call infos travel with the response: Tag 1 from SignInInfos comes back here.
  auto request = Supports<IKVXJX2RequestInfos>(infos->GetRequest());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->GetTag(), TValue(1));
  // The same stored object and the same last-update marker, so a refusal changes nothing.
  EXPECT_EQ(FConnectInfos->GetREST()->GetTokens(), kept);
  EXPECT_EQ(FConnectInfos->GetREST()->GetLastUpdate(), 3.25);

  // A body without the captcha pair is refused by the server before any login is tried.
  auto refused = Client()->LoginWithPassword(FConnectInfos, ServiceInfos(), SignInInfos(),
                                             PasswordLogin(false));
  // No answer is scripted here; the peer itself refuses the body that lacks the captcha member.
  EXPECT_FALSE(Received()["json"].contains("captcha"));
  infos = InfosOf(TKVXPtr<IKVXInterface>(refused));
  ASSERT_TRUE(infos);
  EXPECT_EQ(infos->GetStatusCode(), TValue(400));
  ASSERT_TRUE(infos->GetRestExceptionData());
  EXPECT_EQ(infos->GetRestExceptionData()->Getmessage(),
            TValue("Invalid request body: missing member captcha"));
  EXPECT_EQ(FConnectInfos->GetREST()->GetTokens(), kept);
}

TEST_F(KVXLoginServiceRESTPeerTest, ARememberMeLoginReplacesTheStoredTokens) {
  StoreTokens("jwt:old");
  const auto old = FConnectInfos->GetREST()->GetTokens();
  auto result = Client()->LoginWithRememberMeToken(FConnectInfos, ServiceInfos(), SignInInfos(),
                                                   RememberMeLogin());
  Received();
  auto stored = FConnectInfos->GetREST()->GetTokens();
  ASSERT_TRUE(stored);
  // The stored tokens are a new object, distinct from both the old one and the result.
  EXPECT_NE(stored, old);
  EXPECT_NE(stored, result);  // a clone of the answer
  EXPECT_EQ(stored->GetsessionToken(), KFixtureSession);
  EXPECT_EQ(stored->GetrememberMeToken(), TValue("remember-91c2"));
  EXPECT_EQ(stored->GetrefreshToken(), TValue("refresh-7f3a"));
  EXPECT_EQ(stored->GetsessionTokenExpiryDelay(), TValue(900000));
  // The marker 3.25 has been replaced by a later time.
  EXPECT_GT(FConnectInfos->GetREST()->GetLastUpdate(), 3.25);

  // The next managed call of any client carries the new session without its prefix.
  Client()->GetOutlookTokens(FConnectInfos, ServiceInfos(), nullptr, nullptr);
  // "jwt:eyJhbGciOiJIUzI1NiJ9.c2Vzc2lvbg.sig" is sent as "Bearer
  // eyJhbGciOiJIUzI1NiJ9.c2Vzc2lvbg.sig". The call has null infos and request, yet it is still
  // sent with the bearer token.
  EXPECT_EQ(RecordedFields(Received(), "Authorization"),
            std::vector<std::string>{"Bearer eyJhbGciOiJIUzI1NiJ9.c2Vzc2lvbg.sig"});
}

TEST_F(KVXLoginServiceRESTPeerTest, TheServersVersionPicksThePasswordPath) {
  const struct {
    const char* Version;
    const char* Path;
  } cases[] = {{"17.1.6", "/v1/login/password"}, {"17.1.7", "/login/password"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version);
    auto client = Client();
    // RestUsesV1Twin picks the member to call, and the recorded target shows which path it chose.
    const auto login = RestUsesV1Twin(TKVXProtocolVersion::FromString(c.Version))
                           ? &IKVXLoginServiceREST::LoginWithPassword_1
                           : &IKVXLoginServiceREST::LoginWithPassword;
    ((*client).*login)(FConnectInfos, ServiceInfos(), SignInInfos(), PasswordLogin());
    EXPECT_EQ(Received()["target"], KApi + c.Path);
  }
}

}  // namespace
}  // namespace kvx
