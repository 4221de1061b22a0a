// The REST engine against the REST peer over HTTPS: what the server receives for a call (URL,
// encodings, verb, headers, bearer token, body), what an answer becomes (outcome, members, error
// detail, stored tokens) and how failures of the exchange come back.
#include "rest/engine/KVXRESTEngineImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "KVXJX2TestFamily.h"
#include "KVXRestPeerFixture.h"
#include "comm/proxy/KVXProxyManager.h"
#include "config/credentials/KVXConnectInfos.h"
#include "foundation/reports/KVXException.h"
#include "rest/dto/REST.VCC.Impl.h"

namespace kvx {
namespace {

using test::json;
using test::RecordedFields;
using test::TJX2TestAllDto;
using test::TJX2TestUserDto;

// Content type passed to every call; the server must see it back as the Content-Type header.
constexpr const char* KJson = "application/json";

// One call, as a table row prepares it.
struct TRestCall {
  // Upper case by default, though the engine also trims and upper-cases what it is given.
  std::string Verb = "GET";
  // Relative to the service base URI; placeholders in braces are filled from the path dictionary.
  std::string Path = "/probe";
  // Null by default: with no token store, the engine sends no Authorization header.
  TKVXPtr<IKVXConnectInfos> ConnectInfos;
  // Left null so that Call fills in the fixture's service infos, unless a row sets its own first.
  TKVXPtr<IKVXJX2RequestInfos> SvcInfo;
  // A fresh descriptor for each call, managed by default; the result's infos point back to this
  // very object.
  TKVXPtr<IKVXJX2RequestInfos> ReqInfo = MakeKVX<TKVXJX2RequestInfos>();
  // Null means no request body.
  TKVXPtr<IJX2> Req;
};

// Replaces the store's tokens with one holding only a session token; every other token member
// stays empty.
void StoreSessionToken(IKVXConnectInfos& AInfos, const char* AToken) {
  auto token = MakeKVX<TUserToken>();
  token->SetsessionToken(AToken);
  AInfos.GetREST()->SetTokens(TKVXPtr<IUserToken>(token));
}

TKVXPtr<IJX2> UserDto(const char* AEmail, const char* AFullName) {
  auto user = MakeKVX<TJX2TestUserDto>();
  user->Setemail(AEmail);
  user->SetfullName(AFullName);
  return TKVXPtr<IJX2>(user);
}

// The header for an empty token may keep a trailing blank, so comparisons trim it first.
std::string RightTrimmed(std::string AText) {
  while (!AText.empty() && AText.back() == ' ') AText.pop_back();
  return AText;
}

// The fixture runs the peer. Each test calls Received() once for every request that reached the
// peer, even without checking it, so that the next check reads the record of the right request.
class KVXRESTEngineRequestPeerTest : public test::TRestPeerTest {
 protected:
  template <class T = TKVXJX2Response>
  TKVXPtr<T> Call(TRestCall& ACall) {
    // Filled only when still null, so a row's Prepare can install service infos of its own.
    if (!ACall.SvcInfo) ACall.SvcInfo = ServiceInfos();
    return TRestEngine::ExecuteRequest<T>(ACall.Verb, ACall.Path, ACall.ConnectInfos, ACall.SvcInfo,
                                          ACall.ReqInfo, KJson, ACall.Req, nullptr);
  }
};

// A fresh TRestCall and a fresh token store per row; Prepare adjusts them, the call runs, and
// Check reads what the peer recorded.
TEST_F(KVXRESTEngineRequestPeerTest, WhatTheServerReceives) {
  // Prefix of the service base URI; every target the peer records starts with it.
  const std::string api = "/duva/services/json";
  const struct {
    const char* Name;
    std::function<void(TRestCall&, IKVXConnectInfos&)> Prepare;
    std::function<void(const json&)> Check;
  } cases[] = {
      {"a path value with a blank and a slash, placeholder in upper case",
       [](TRestCall& c, IKVXConnectInfos&) {
         // The {NAME} placeholder is filled from the key "name", so placeholders match regardless
         // of case. The blank becomes %20 and the slash %2F, so the value stays one path segment.
         c.Path = "/probe/{NAME}";
         c.ReqInfo->GetPath()->AddOrSetValue("name", "a b/c");
       },
       [&](const json& r) {
         EXPECT_EQ(r["target"], api + "/probe/a%20b%2Fc");
         EXPECT_EQ(r["params"]["name"], "a b/c");
       }},
      {"path characters kept; dot segments and placeholders in values encoded",
       [](TRestCall& c, IKVXConnectInfos&) {
         c.Path = "/probe/{name}/items/{item}";
         // The "{item}" inside the value is not expanded again; its braces become %7B and %7D. ?,
         // # and % are encoded while +, @ and : stay as they are. The value ".." becomes %2E%2E,
         // so it cannot act as a parent segment.
         c.ReqInfo->GetPath()->AddOrSetValue("name", "x+y@z:1{item}?#%");
         c.ReqInfo->GetPath()->AddOrSetValue("item", "..");
       },
       [&](const json& r) {
         EXPECT_EQ(r["target"], api + "/probe/x+y@z:1%7Bitem%7D%3F%23%25/items/%2E%2E");
         EXPECT_EQ(r["params"]["name"], "x+y@z:1{item}?#%");
         EXPECT_EQ(r["params"]["item"], "..");
       }},
      {"query values percent-encoded from UTF-8, in the dictionary's order",
       [](TRestCall& c, IKVXConnectInfos&) {
         // The & inside the value becomes %26 so it cannot split the parameter. The é bytes C3 A9
         // are each percent-encoded, unreserved characters stay as they are, and the integer 42 is
         // written as text.
         c.ReqInfo->GetQuery()->AddOrSetValue("q", "a b&c");
         c.ReqInfo->GetQuery()->AddOrSetValue("city",
                                              "Orl\xC3\xA9"
                                              "ans");
         c.ReqInfo->GetQuery()->AddOrSetValue("keep", "A-z_0.9~");
         c.ReqInfo->GetQuery()->AddOrSetValue("n", 42);
       },
       [&](const json& r) {
         EXPECT_EQ(r["query_raw"], "q=a%20b%26c&city=Orl%C3%A9ans&keep=A-z_0.9~&n=42");
         // The decoded pairs come in insertion order, not sorted.
         EXPECT_EQ(r["query"], json::parse(R"([["q","a b&c"],["city","Orl\u00e9ans"],)"
                                           R"(["keep","A-z_0.9~"],["n","42"]])"));
       }},
      {"no query: no question mark", [](TRestCall&, IKVXConnectInfos&) {},
       [&](const json& r) { EXPECT_EQ(r["target"], api + "/probe"); }},
      {"a verb in lower case with blanks around it",
       [](TRestCall& c, IKVXConnectInfos&) { c.Verb = " get "; },
       [](const json& r) { EXPECT_EQ(r["verb"], "GET"); }},
      {"the engine's own headers", [](TRestCall&, IKVXConnectInfos&) {},
       [](const json& r) {
         // Headers the engine always adds.
         EXPECT_EQ(RecordedFields(r, "Content-Type"), std::vector<std::string>{KJson});
         EXPECT_EQ(RecordedFields(r, "User-Agent"),
                   std::vector<std::string>{"Varnel REST Communication Client"});
         EXPECT_EQ(RecordedFields(r, "Accept-Encoding"), std::vector<std::string>{"gzip, deflate"});
         EXPECT_EQ(RecordedFields(r, "Accept"),
                   std::vector<std::string>{
                       "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"});
         // No connect infos, so no Authorization at all, not even an empty Bearer.
         EXPECT_TRUE(RecordedFields(r, "Authorization").empty());
       }},
      {"service then call headers, a name in both sent twice, empty ones not at all",
       [](TRestCall& c, IKVXConnectInfos&) {
         // Service headers go out before call headers, so X-Trace arrives as service then call.
         // The empty value and the empty name are dropped, and the number 3 goes as "3".
         c.SvcInfo = ServiceInfos();
         c.SvcInfo->GetHeaders()->AddOrSetValue("X-Trace", "service");
         c.SvcInfo->GetHeaders()->AddOrSetValue("X-Empty", "");
         c.ReqInfo->GetHeaders()->AddOrSetValue("X-Trace", "call");
         c.ReqInfo->GetHeaders()->AddOrSetValue("", "nameless");
         c.ReqInfo->GetHeaders()->AddOrSetValue("X-Count", 3);
       },
       [](const json& r) {
         EXPECT_EQ(RecordedFields(r, "X-Trace"), (std::vector<std::string>{"service", "call"}));
         EXPECT_TRUE(RecordedFields(r, "X-Empty").empty());
         EXPECT_EQ(RecordedFields(r, "X-Count"), std::vector<std::string>{"3"});
         // The value of the nameless header never reaches the wire, under any name.
         for (const auto& field : r["headers"]) EXPECT_NE(field[1], "nameless");
       }},
      {"a managed call while the store holds no session token: Bearer and nothing after it",
       [](TRestCall& c, IKVXConnectInfos& i) { c.ConnectInfos = TKVXPtr<IKVXConnectInfos>(&i); },
       [](const json& r) {
         // A managed call with a store but no session token still sends one Authorization field.
         const auto values = RecordedFields(r, "Authorization");
         ASSERT_EQ(values.size(), 1u);
         EXPECT_EQ(RightTrimmed(values[0]), "Bearer");
       }},
      {"every jwt: is removed from the stored token",
       [](TRestCall& c, IKVXConnectInfos& i) {
         c.ConnectInfos = TKVXPtr<IKVXConnectInfos>(&i);
         // Every occurrence of jwt: is stripped, not only the leading one: "jwt:abc.jwt:def" is
         // sent as "abc.def".
         StoreSessionToken(i, "jwt:abc.jwt:def");
       },
       [](const json& r) {
         EXPECT_EQ(RecordedFields(r, "Authorization"), std::vector<std::string>{"Bearer abc.def"});
       }},
      {"service infos with Managed false send no token",
       [](TRestCall& c, IKVXConnectInfos& i) {
         c.ConnectInfos = TKVXPtr<IKVXConnectInfos>(&i);
         StoreSessionToken(i, "secret");
         c.SvcInfo = ServiceInfos();
         // Managed false on either the service infos or the call infos is enough to withhold a
         // stored token.
         c.SvcInfo->SetManaged(false);
       },
       [](const json& r) { EXPECT_TRUE(RecordedFields(r, "Authorization").empty()); }},
      {"call infos with Managed false send no token",
       [](TRestCall& c, IKVXConnectInfos& i) {
         c.ConnectInfos = TKVXPtr<IKVXConnectInfos>(&i);
         StoreSessionToken(i, "secret");
         c.ReqInfo->SetManaged(false);
       },
       [](const json& r) { EXPECT_TRUE(RecordedFields(r, "Authorization").empty()); }},
      {"a request object without set fields: an empty body, still JSON",
       [](TRestCall& c, IKVXConnectInfos&) {
         // A request object whose fields are all unset writes an empty body: Content-Length 0, yet
         // the type is still JSON.
         c.Verb = "POST";
         c.Req = TKVXPtr<IJX2>(MakeKVX<TJX2TestUserDto>());
       },
       [](const json& r) {
         EXPECT_EQ(r["body"], "");
         EXPECT_EQ(RecordedFields(r, "Content-Length"), std::vector<std::string>{"0"});
         EXPECT_EQ(RecordedFields(r, "Content-Type"), std::vector<std::string>{KJson});
       }},
      {"PUT writes the request object",
       [](TRestCall& c, IKVXConnectInfos&) {
         // Lower-case put is upper-cased. The UTF-8 ë and the embedded quotes must come out of the
         // JSON body unchanged.
         c.Verb = "put";
         c.Req = UserDto("zo\xC3\xAB@example.org", "Zo\xC3\xAB \"Z\"");
       },
       [](const json& r) {
         EXPECT_EQ(r["verb"], "PUT");
         EXPECT_EQ(r["json"],
                   json::parse(R"({"email":"zo\u00eb@example.org","fullName":"Zo\u00eb \"Z\""})"));
       }},
      {"PATCH writes the request object",
       [](TRestCall& c, IKVXConnectInfos&) {
         c.Verb = "PATCH";
         // A member set to "" is written as "", unlike a member never set, which is left out.
         c.Req = UserDto("a@b", "");
       },
       [](const json& r) {
         EXPECT_EQ(r["json"], json::parse(R"({"email":"a@b","fullName":""})"));
       }},
  };
  // A new store per row keeps tokens stored by one row away from the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRestCall call;
    TKVXPtr<IKVXConnectInfos> infos = NewConnectInfos();
    c.Prepare(call, *infos);
    auto result = Call(call);
    ASSERT_TRUE(result);
    // On failure the status text explains why.
    EXPECT_EQ(result->GetInfos()->GetSuccess(), TValue(true))
        << result->GetInfos()->GetStatusText().ToString();
    // Reads the peer's record of this row's request.
    c.Check(Received());
  }
}

// The request object is ignored for these verbs; body_on_bodiless is the peer's flag for any body
// it received anyway.
TEST_F(KVXRESTEngineRequestPeerTest, BodilessVerbsSendNoBodyEvenWithARequestObject) {
  for (const char* verb : {"GET", "DELETE", "HEAD", "OPTIONS", "TRACE"}) {
    SCOPED_TRACE(verb);
    TRestCall call;
    call.Verb = verb;
    call.Req = UserDto("a@b", "A");
    auto result = Call(call);
    EXPECT_EQ(result->GetInfos()->GetStatusCode(), TValue(200));
    const json r = Received();
    EXPECT_EQ(r["verb"], verb);
    EXPECT_FALSE(r["body_on_bodiless"]);
  }
}

// Each row scripts the peer's next answer and checks how the engine turns it into the typed result
// and its infos.
TEST_F(KVXRESTEngineRequestPeerTest, AnswersBecomeTheResult) {
  const struct {
    const char* Name;
    json Answer;  // null: the peer's own answer
    std::string Path;
    std::function<void(TJX2TestAllDto&, IKVXJX2ResponseInfos&)> Check;
  } cases[] = {
      {"299 is a success",
       {{"status", 299}, {"reason", "Fine"}, {"json", {{"value", 1}}}},
       "/probe",
       [](TJX2TestAllDto& r, IKVXJX2ResponseInfos& i) {
         // Every 2xx status is a success: 299 counts and 300 does not.
         EXPECT_EQ(i.GetSuccess(), TValue(true));
         EXPECT_EQ(i.GetStatusCode(), TValue(299));
         // Dropping the first eight characters (the length of a protocol name such as HTTP/1.1)
         // leaves " 299 Fine".
         EXPECT_EQ(i.GetStatusText().ToString().substr(8), " 299 Fine");
         EXPECT_EQ(r.Getvalue(), TValue(1));
         // A success carries no error detail.
         EXPECT_FALSE(i.GetRestExceptionData());
       }},
      {"300 is not",
       {{"status", 300}, {"json", {{"value", 2}}}},
       "/probe",
       [](TJX2TestAllDto& r, IKVXJX2ResponseInfos& i) {
         EXPECT_EQ(i.GetSuccess(), TValue(false));
         EXPECT_EQ(i.GetStatusCode(), TValue(300));
         // The body is still read into the result when the status is not a success.
         EXPECT_EQ(r.Getvalue(), TValue(2));
       }},
      {"204 without a body: an empty success",
       {{"status", 204}, {"body", ""}},
       "/probe",
       [](TJX2TestAllDto& r, IKVXJX2ResponseInfos& i) {
         EXPECT_EQ(i.GetSuccess(), TValue(true));
         // An empty body is kept as "", and the members stay empty.
         EXPECT_EQ(i.GetBody(), TValue(""));
         EXPECT_TRUE(r.Getvalue().IsEmpty());
       }},
      {"200 whose body is not JSON: an empty success, the body kept",
       {{"body", "<html>hello</html>"}, {"content_type", "text/html"}},
       "/probe",
       [](TJX2TestAllDto& r, IKVXJX2ResponseInfos& i) {
         // A body that does not parse as JSON still counts as a success; the raw text is kept and
         // the members stay empty.
         EXPECT_EQ(i.GetSuccess(), TValue(true));
         EXPECT_EQ(i.GetBody(), TValue("<html>hello</html>"));
         EXPECT_TRUE(r.Getemail().IsEmpty());
       }},
      {"gzip content is decoded, unknown members skipped",
       {{"json", {{"email", "a@b"}, {"unknown", {1, 2}}, {"value", 5}}}, {"gzip", true}},
       "/probe",
       [](TJX2TestAllDto& r, IKVXJX2ResponseInfos& i) {
         EXPECT_EQ(r.Getemail(), TValue("a@b"));
         EXPECT_EQ(r.Getvalue(), TValue(5));
         // The stored body is the decompressed text exactly as the peer formatted it, spaces
         // included, not a re-serialization.
         EXPECT_EQ(i.GetBody(), TValue(R"({"email": "a@b", "unknown": [1, 2], "value": 5})"));
       }},
      {"deflate content is decoded",
       {{"json", {{"value", 6}}}, {"deflate", true}},
       "/probe",
       [](TJX2TestAllDto& r, IKVXJX2ResponseInfos&) { EXPECT_EQ(r.Getvalue(), TValue(6)); }},
      {"the server's 404 for an unknown route carries its detail", nullptr, "/nowhere",
       [](TJX2TestAllDto&, IKVXJX2ResponseInfos& i) {
         // Without a script the peer routes the request itself, and its 404 body's exception
         // member becomes the detail; here the code is the number 404.
         EXPECT_EQ(i.GetSuccess(), TValue(false));
         EXPECT_EQ(i.GetStatusCode(), TValue(404));
         auto detail = i.GetRestExceptionData();
         ASSERT_TRUE(detail);
         EXPECT_EQ(detail->Getcode(), TValue(404));
         EXPECT_EQ(detail->Getmessage(), TValue("No route for GET /duva/services/json/nowhere"));
       }},
      {"an error body's matching members fill the result too",
       {{"status", 409},
        {"json", {{"exception", {{"code", 17}, {"message", "taken"}}}, {"value", 7}}}},
       "/probe",
       [](TJX2TestAllDto& r, IKVXJX2ResponseInfos& i) {
         // A 409 body fills both the error detail and the result's matching value member.
         EXPECT_EQ(r.Getvalue(), TValue(7));
         ASSERT_TRUE(i.GetRestExceptionData());
         EXPECT_EQ(i.GetRestExceptionData()->Getmessage(), TValue("taken"));
       }},
      {"an error body without exception member: no detail",
       {{"status", 400}, {"json", {{"value", 8}}}},
       "/probe",
       [](TJX2TestAllDto&, IKVXJX2ResponseInfos& i) { EXPECT_FALSE(i.GetRestExceptionData()); }},
      {"an error body that is not JSON: no detail, the body kept",
       {{"status", 500}, {"body", "Internal failure"}, {"content_type", "text/plain"}},
       "/probe",
       [](TJX2TestAllDto& r, IKVXJX2ResponseInfos& i) {
         // A plain-text error body gives no detail; the text is kept and the members stay empty.
         EXPECT_EQ(i.GetStatusCode(), TValue(500));
         EXPECT_EQ(i.GetBody(), TValue("Internal failure"));
         EXPECT_FALSE(i.GetRestExceptionData());
         EXPECT_TRUE(r.Getvalue().IsEmpty());
       }},
      {"401 with a challenge is an answer, no credentials asked",
       {{"status", 401},
        {"headers", {{"WWW-Authenticate", "Basic realm=\"api\""}}},
        {"json", {{"exception", {{"code", 401}, {"message", "expired"}}}}}},
       "/probe",
       [](TJX2TestAllDto&, IKVXJX2ResponseInfos& i) {
         // The challenge header does not lead to a retry with credentials: the 401 and its detail
         // are the result.
         EXPECT_EQ(i.GetStatusCode(), TValue(401));
         ASSERT_TRUE(i.GetRestExceptionData());
         EXPECT_EQ(i.GetRestExceptionData()->Getmessage(), TValue("expired"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Script shapes only the next answer; rows with a null Answer get the peer's own routing.
    if (!c.Answer.is_null()) Script(c.Answer);
    TRestCall call;
    call.Path = c.Path;
    auto result = Call<TJX2TestAllDto>(call);
    ASSERT_TRUE(result);
    auto infos = result->GetInfos();
    // The infos point to the call's own request infos, the same object and not a copy.
    EXPECT_EQ(infos->GetRequest(), TKVXPtr<IJX2>(call.ReqInfo));
    c.Check(*result, *infos);
    // Only the unknown path leaves the peer's route field null.
    EXPECT_EQ(Received()["route"].is_null(), c.Path == "/nowhere");
  }
  // The 401 above was asked once only: the next request the peer sees is this one.
  TRestCall after;
  // Had the engine retried the 401, that retry would be the next record instead of this request.
  after.Path = "/probe/after";
  Call(after);
  EXPECT_EQ(Received()["params"]["name"], "after");
}

// The scripted JSON is not read for HEAD: the body stays empty and no member is filled.
TEST_F(KVXRESTEngineRequestPeerTest, HeadReadsNoContent) {
  Script({{"json", {{"value", 1}}}});
  TRestCall call;
  call.Verb = "HEAD";
  auto result = Call<TJX2TestAllDto>(call);
  EXPECT_EQ(result->GetInfos()->GetSuccess(), TValue(true));
  EXPECT_EQ(result->GetInfos()->GetBody(), TValue(""));
  EXPECT_TRUE(result->Getvalue().IsEmpty());
  // Consumes the record of this request.
  Received();
}

// A successful call whose answer type is the token type replaces the stored tokens with a copy of
// the answer and stamps the update time.
TEST_F(KVXRESTEngineRequestPeerTest, ATokenTypedSuccessRenewsTheStoredTokens) {
  StoreSessionToken(*FConnectInfos, "old");
  // The 1.0 makes the later update visible; the new value is a local day count taken during the
  // call.
  FConnectInfos->GetREST()->SetLastUpdate(1.0);
  TRestCall call;
  call.Verb = "POST";
  call.Path = "/probe/token";
  call.ConnectInfos = FConnectInfos;
  // Unmanaged, like a login, so the old token is not sent.
  call.ReqInfo->SetManaged(false);
  const double before = LocalDayCountNow();
  auto result = Call<TUserToken>(call);
  const double after = LocalDayCountNow();
  Received();
  ASSERT_EQ(result->GetInfos()->GetSuccess(), TValue(true));
  auto stored = FConnectInfos->GetREST()->GetTokens();
  ASSERT_TRUE(stored);
  // The store holds a copy, so later changes to the result object do not reach it.
  EXPECT_NE(stored, TKVXPtr<IUserToken>(result));  // a clone
  // These values come from the peer's default answer on /probe/token.
  EXPECT_EQ(stored->GetsessionToken(), TValue("jwt:eyJhbGciOiJIUzI1NiJ9.c2Vzc2lvbg.sig"));
  EXPECT_EQ(stored->GetrefreshTokenExpiryDelay(), TValue(86400000));
  EXPECT_EQ(stored->GetrememberMeToken(), TValue("remember-91c2"));
  const double update = FConnectInfos->GetREST()->GetLastUpdate();
  EXPECT_GE(update, before);
  EXPECT_LE(update, after);

  // Any endpoint whose answer type is the token's; the next managed call sends the new token.
  Script({{"json", {{"sessionToken", "jwt:fresh"}}}});
  // A GET to /probe scripted with a token answer: the path does not matter, only the answer type
  // does.
  TRestCall probe;
  probe.ConnectInfos = FConnectInfos;
  Call<TUserToken>(probe);
  // This request still carries the token stored before it, with jwt: stripped; the store changes
  // only once the answer arrives.
  EXPECT_EQ(RightTrimmed(RecordedFields(Received(), "Authorization").at(0)),
            "Bearer eyJhbGciOiJIUzI1NiJ9.c2Vzc2lvbg.sig");
  EXPECT_EQ(FConnectInfos->GetREST()->GetTokens()->GetsessionToken(), TValue("jwt:fresh"));
  TRestCall next;
  next.ConnectInfos = FConnectInfos;
  Call(next);
  // The next managed call already sends the renewed token.
  EXPECT_EQ(RecordedFields(Received(), "Authorization"), std::vector<std::string>{"Bearer fresh"});
}

// A token answer that fails, or a success read as another type, must leave both the stored tokens
// and the update time alone.
TEST_F(KVXRESTEngineRequestPeerTest, TokensStayUntouchedByFailuresAndOtherTypes) {
  StoreSessionToken(*FConnectInfos, "kept");
  FConnectInfos->GetREST()->SetLastUpdate(2.5);
  const auto kept = FConnectInfos->GetREST()->GetTokens();
  const json token = {{"sessionToken", "jwt:new"}};
  // A 400 whose body still has the shape of a token.
  Script({{"status", 400}, {"json", token}});
  TRestCall failed;
  failed.ConnectInfos = FConnectInfos;
  auto result = Call<TUserToken>(failed);
  EXPECT_EQ(result->GetsessionToken(), TValue("jwt:new"));  // read, but not stored
  Received();
  Script({{"json", token}});
  TRestCall otherType;
  otherType.ConnectInfos = FConnectInfos;
  // The same token JSON read as another type is ignored by the store.
  Call<TJX2TestAllDto>(otherType);
  Received();
  // Same pointer as before, and the 2.5 stamp is unchanged.
  EXPECT_EQ(FConnectInfos->GetREST()->GetTokens(), kept);
  EXPECT_EQ(FConnectInfos->GetREST()->GetLastUpdate(), 2.5);
}

// Each row breaks the exchange itself rather than answering with an error status.
TEST_F(KVXRESTEngineRequestPeerTest, FailuresOfTheExchangeComeBackInTheResult) {
  const struct {
    const char* Name;
    json Answer;
    int Status;
    std::string Text;  // the start of StatusText
  } cases[] = {
      {"closed without an answer", {{"close", true}}, -1, "Connection Closed Gracefully."},
      {"less body than announced: the status already received",
       {{"truncate", 10}, {"json", {{"value", 123456789}}}},
       200,
       ""},
      {"content above 32 MiB once decoded",
       {{"body", "a"}, {"repeat", (32 << 20) + 1}, {"gzip", true}},
       200,
       "Response body larger than 33554432 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Script(c.Answer);
    TRestCall call;
    auto result = Call<TJX2TestAllDto>(call);
    auto infos = result->GetInfos();
    // Closed connection gives -1, while truncation and the size limit keep the status already
    // read.
    EXPECT_EQ(infos->GetStatusCode(), TValue(c.Status));
    EXPECT_EQ(infos->GetStatusText().ToString().substr(0, c.Text.size()), c.Text);
    EXPECT_FALSE(infos->GetStatusText().ToString().empty());
    // Success stays empty, neither true nor false, and no partial body is kept.
    EXPECT_TRUE(infos->GetSuccess().IsEmpty());
    EXPECT_TRUE(infos->GetBody().IsEmpty());
    // The request infos stay attached even when the exchange fails.
    EXPECT_EQ(infos->GetRequest(), TKVXPtr<IJX2>(call.ReqInfo));
    Received();
  }
}

// CONNECT is outside the engine's verb list. It comes back as -1 with the trimmed, upper-cased
// verb in the text, and no request goes out: the next record the peer sees is the later call.
TEST_F(KVXRESTEngineRequestPeerTest, AVerbOutsideTheListSendsNothing) {
  TRestCall call;
  call.Verb = " connect";
  auto result = Call(call);
  EXPECT_EQ(result->GetInfos()->GetStatusCode(), TValue(-1));
  EXPECT_EQ(result->GetInfos()->GetStatusText(), TValue("REST: Verb CONNECT is not implemented"));
  TRestCall after;
  after.Path = "/probe/after";
  Call(after);
  EXPECT_EQ(Received()["params"]["name"], "after");
}

// The peer delays 4000 ms while the override allows 300 ms, so the read times out.
TEST_F(KVXRESTEngineRequestPeerTest, TheProcessTimeOutOverrideEndsASlowAnswer) {
  Script({{"delay_ms", 4000}, {"json", {{"value", 1}}}});
  SetProxyManagerTimeOutOverride(300);
  TRestCall call;
  auto result = Call(call);
  // Reset straight after the call, so the short limit covers only this request.
  SetProxyManagerTimeOutOverride(-1);
  EXPECT_EQ(result->GetInfos()->GetStatusCode(), TValue(-1));
  EXPECT_EQ(result->GetInfos()->GetStatusText(), TValue("Read timed out."));
  // The peer still recorded the request it answered late.
  Received();
}

// The store's token goes with the first request always, and with a followed redirect only when it
// stays within the same origin.
TEST_F(KVXRESTEngineRequestPeerTest, RedirectsToAnotherOriginTakeNoCredentials) {
  // One token stored for all rows.
  StoreSessionToken(*FConnectInfos, "secret");
  const std::string probe = "/duva/services/json/probe/";
  const struct {
    const char* Name;
    std::string Verb;
    std::string Location;
    int Status;
    bool Followed;
    bool Authorized;  // the second request carries the token
  } cases[] = {
      {"same origin keeps the token", "GET", Origin() + probe + "same", 302, true, true},
      {"another origin gets no token", "GET", Origin("localhost") + probe + "other", 302, true,
       false},
      {"a body is not sent on to another origin", "POST", Origin("localhost") + probe + "body", 307,
       false, false},
      {"a body goes on within the origin", "PUT", Origin() + probe + "put", 307, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each row answers with a redirect and an empty body.
    Script({{"status", c.Status}, {"headers", {{"Location", c.Location}}}, {"body", ""}});
    TRestCall call;
    call.Verb = c.Verb;
    call.ConnectInfos = FConnectInfos;
    call.Req = UserDto("a@b", "A");
    auto result = Call(call);
    // The first request always carries the token.
    EXPECT_EQ(RecordedFields(Received(), "Authorization"),
              std::vector<std::string>{"Bearer secret"});
    // A 307 keeps the method and its body; toward another origin the engine does not follow it.
    // The result then keeps the redirect status, with Success left empty.
    if (!c.Followed) {
      EXPECT_EQ(result->GetInfos()->GetStatusCode(), TValue(c.Status));
      EXPECT_TRUE(result->GetInfos()->GetSuccess().IsEmpty());
      continue;
    }
    EXPECT_EQ(result->GetInfos()->GetSuccess(), TValue(true));
    const json second = Received();
    // The second target is the path part of Location, starting at /duva.
    EXPECT_EQ(second["target"], c.Location.substr(c.Location.find("/duva")));
    // The token is sent again only when the origin is the same.
    EXPECT_EQ(RecordedFields(second, "Authorization").size(), c.Authorized ? 1u : 0u);
  }
  TRestCall after;
  after.Path = "/probe/after";
  Call(after);
  EXPECT_EQ(Received()["params"]["name"], "after");
}

// 4 threads × 4 rounds × 2 calls must all succeed, 32 in total. Logins write to the store while
// managed calls on other threads read from it.
TEST_F(KVXRESTEngineRequestPeerTest, CallsOnSeveralThreadsShareTheTokenStore) {
  std::vector<std::thread> threads;
  std::atomic<int> successes{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 4; ++i) {
        TRestCall login;
        login.Verb = "POST";
        login.Path = "/probe/token";
        login.ConnectInfos = FConnectInfos;
        login.ReqInfo->SetManaged(false);
        TRestCall managed;
        managed.ConnectInfos = FConnectInfos;
        if (Call<TUserToken>(login)->GetInfos()->GetSuccess() == TValue(true)) ++successes;
        if (Call(managed)->GetInfos()->GetSuccess() == TValue(true)) ++successes;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(successes, 32);
  // Drains the 32 records so that none is left over.
  for (int i = 0; i < 32; ++i) Received();
  // At least one login stored tokens and stamped the time.
  EXPECT_GT(FConnectInfos->GetREST()->GetLastUpdate(), 0);
}

TEST(KVXRESTEngineFailurePeerTest, NoConnectionAndAnUntrustedServerComeBackAsMinusOne) {
  // Only the test root is trusted, so the self-signed peer below fails its handshake; the roots
  // are cleared again at the end.
  SetTrustedRootsFile(test::TestPKI().RootCert);
  test::TTestPeer untrusted;
  ASSERT_GT(test::StartRestPeer(untrusted, &test::TestPKI().SelfSigned), 0);
  const struct {
    const char* Name;
    std::string Base;
    std::string Text;
  } cases[] = {
      {"refused port", "https://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()),
       "Socket Error # 111"},
      {"unknown certificate authority", "https://127.0.0.1:" + std::to_string(untrusted.Port()),
       "TLS handshake failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto svc = MakeKVX<TKVXJX2RequestInfos>();
    svc->SetBaseURI(c.Base + "/duva/services/json");
    // Null connect infos and null call infos are accepted; only the service infos give the base
    // URI.
    auto result = TRestEngine::ExecuteRequest<TKVXJX2Response>("GET", "/probe", nullptr,
                                                               TKVXPtr<IKVXJX2RequestInfos>(svc),
                                                               nullptr, KJson, nullptr, nullptr);
    EXPECT_EQ(result->GetInfos()->GetStatusCode(), TValue(-1));
    EXPECT_EQ(result->GetInfos()->GetStatusText().ToString().substr(0, c.Text.size()), c.Text);
    EXPECT_TRUE(result->GetInfos()->GetSuccess().IsEmpty());
    // No call infos were passed, so the result points to no request.
    EXPECT_FALSE(result->GetInfos()->GetRequest());
  }
  // Without service infos there is no base URI, and the call throws instead of returning a result.
  EXPECT_THROW(TRestEngine::ExecuteRequest<TKVXJX2Response>("GET", "/probe", nullptr, nullptr,
                                                            nullptr, KJson, nullptr, nullptr),
               EKVXException);
  SetTrustedRootsFile("");
}

}  // namespace
}  // namespace kvx
