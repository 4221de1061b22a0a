// The engine's parts that need no server: the encoders of path and query values, the token
// decision, and the response step.
#include "rest/engine/KVXRESTEngineImpl.h"

#include <gtest/gtest.h>

#include "KVXJX2TestFamily.h"
#include "config/credentials/KVXConnectInfos.h"
#include "rest/dto/REST.VCC.Impl.h"

namespace kvx {
namespace {

// The cases show where the two encoders part. Letters, digits and "-._~" pass both unchanged.
// Sub-delimiters such as "+@:!$&'()*,;=" stay literal in a path segment but are percent-encoded in
// a query value. UTF-8 text is encoded byte by byte in uppercase hex, so "\xC3\xA9" becomes
// "%C3%A9". In a segment, "." and ".." are encoded as "%2E" and "%2E%2E", while "..." is kept. The
// empty string maps to itself.
TEST(KVXRESTEngineEncoders, PathSegmentsAndQueryValues) {
  const struct {
    const char* Value;
    const char* Segment;
    const char* Query;
  } cases[] = {
      {"plain-Value_1.2~", "plain-Value_1.2~", "plain-Value_1.2~"},
      {"a b/c", "a%20b%2Fc", "a%20b%2Fc"},
      {"x+y@z:1!$&'()*,;=", "x+y@z:1!$&'()*,;=", "x%2By%40z%3A1%21%24%26%27%28%29%2A%2C%3B%3D"},
      {"?#%[]{}\"\\", "%3F%23%25%5B%5D%7B%7D%22%5C", "%3F%23%25%5B%5D%7B%7D%22%5C"},
      {"\xC3\xA9\xE2\x82\xAC", "%C3%A9%E2%82%AC", "%C3%A9%E2%82%AC"},
      {".", "%2E", "."},
      {"..", "%2E%2E", ".."},
      {"...", "...", "..."},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(RestEncodePathSegment(c.Value), c.Segment);
    EXPECT_EQ(RestEncodeQueryValue(c.Value), c.Query);
  }
  // The string is built with an explicit length of 5, so the embedded NUL stays in it; NUL, CR and
  // LF each become a two-digit escape.
  EXPECT_EQ(RestEncodeQueryValue(std::string("a\0b\r\n", 5)), "a%00b%0D%0A");
}

TEST(KVXRESTEngineValidateSessionToken, ManagedUnlessEitherInfosSwitchesItOff) {
  // Builds request infos with Managed set to the given value, as the interface pointer the engine
  // takes.
  const auto infos = [](bool AManaged) {
    auto i = MakeKVX<TKVXJX2RequestInfos>();
    i->SetManaged(AManaged);
    return TKVXPtr<IKVXJX2RequestInfos>(i);
  };
  // A nil infos counts as managed, so the result is false only when one side has Managed set to
  // false. Either side alone can switch it off, as in the last two rows.
  const struct {
    TKVXPtr<IKVXJX2RequestInfos> Svc, Req;
    bool Managed;
  } cases[] = {
      {nullptr, nullptr, true},           {infos(true), nullptr, true},
      {infos(true), infos(true), true},   {infos(false), nullptr, false},
      {nullptr, infos(false), false},     {infos(true), infos(false), false},
      {infos(false), infos(true), false},
  };
  for (const auto& c : cases) {
    // Each case gets new connect infos, so one case's token store cannot affect the next.
    auto connect = NewConnectInfos();
    EXPECT_EQ(TRestEngine::ValidateSessionToken(c.Svc, c.Req, connect, nullptr), c.Managed);
    // The store got an empty token on the way.
    auto token = connect->GetREST()->GetTokens();
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->GetsessionToken().IsEmpty());
  }
  // With no connect infos the answer is false, even though both infos are nil; by the table above,
  // that pair alone would be managed.
  EXPECT_FALSE(TRestEngine::ValidateSessionToken(nullptr, nullptr, nullptr, nullptr));
  // An infos read or cloned without Managed reads it as false.
  auto plain = TKVXPtr<IKVXJX2RequestInfos>::Adopt(new TKVXJX2RequestInfos(TJX2Plain{}));
  EXPECT_FALSE(TRestEngine::ValidateSessionToken(plain, nullptr, NewConnectInfos(), nullptr));
}

TEST(KVXRESTEngineReadResponse, OutcomeWithoutAnExchange) {
  auto connect = NewConnectInfos();
  auto request = TKVXPtr<IKVXJX2RequestInfos>(MakeKVX<TKVXJX2RequestInfos>());
  // The response is built with the given factory, here a user token. It takes the status code,
  // status text and body, and records the request and connect infos it was given.
  auto result =
      TRestEngine::ReadResponse(&TRestEngine::NewResponse<TUserToken>, 201, "HTTP/1.1 201 Created",
                                R"({"sessionToken":"s"})", request, connect);
  auto infos = result->GetInfos();
  EXPECT_EQ(infos->GetSuccess(), TValue(true));
  EXPECT_EQ(infos->GetStatusCode(), TValue(201));
  EXPECT_EQ(infos->GetStatusText(), TValue("HTTP/1.1 201 Created"));
  EXPECT_EQ(infos->GetBody(), TValue(R"({"sessionToken":"s"})"));
  EXPECT_EQ(infos->GetRequest(), TKVXPtr<IJX2>(request));
  // The "sessionToken" member of the body was written into the connect infos' REST token store.
  ASSERT_TRUE(connect->GetREST()->GetTokens());
  EXPECT_EQ(connect->GetREST()->GetTokens()->GetsessionToken(), TValue("s"));

  // A partly read body leaves no half-filled result behind.
  auto broken =
      TRestEngine::ReadResponse(&TRestEngine::NewResponse<test::TJX2TestAllDto>, 200,
                                "HTTP/1.1 200 OK", R"({"value":1,"values":"x"})", nullptr, nullptr);
  // "value":1 comes before the wrongly shaped "values":"x", yet the value is empty afterwards. The
  // infos hold no request because nullptr was passed for it.
  auto dto = Supports<test::IJX2TestAllDto>(TKVXPtr<IJX2>(broken));
  ASSERT_TRUE(dto);
  EXPECT_TRUE(dto->Getvalue().IsEmpty());
  EXPECT_FALSE(broken->GetInfos()->GetRequest());
}

}  // namespace
}  // namespace kvx
