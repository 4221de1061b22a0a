// Units of the HTTP client that need no peer: Location resolution, log forms of URLs, content
// decoding, the proxy manager's adaptive time-out and its injected collaborators.
#include "comm/http/KVXHttpClient.h"

#include <zlib.h>

#include <string>

#include <gtest/gtest.h>

#include "KVXHttpTestSupport.h"
#include "comm/http/KVXHttpBodySink.h"
#include "comm/http/KVXHttpContentCoding.h"
#include "comm/http/KVXIdExceptions.h"
#include "comm/proxy/KVXProxyManager.h"
#include "comm/proxy/KVXProxyManagerDepsInjecter.h"
#include "foundation/di/KVXIoC.h"

namespace kvx {
namespace {

TEST(KVXHttpClientTest, LocationsAndLogForms) {
  const char* base = "http://host:81/dir/page?q=1";
  struct {
    const char* Location;
    const char* Expected;
  } cases[] = {
      {"https://other/x", "https://other/x"},
      {"//cdn.example/y", "http://cdn.example/y"},
      {"/root", "http://host:81/root"},
      {"next", "http://host:81/dir/next"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveLocation(base, c.Location), c.Expected);
  EXPECT_EQ(URLForLog("https://user:secret@host:8443/a/b?c=d#frag"), "https://host:8443/a/b?c=d");
}

std::string Deflate(const std::string& AText, int AWindowBits) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, AWindowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(AText.size() + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AText.data()));
  z.avail_in = uInt(AText.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(KVXHttpClientTest, ContentDecodingInPieces) {
  const std::string text(5000, 'x');
  struct {
    const char* Coding;
    std::string Encoded;
  } cases[] = {
      {"gzip", Deflate(text, 15 + 16)},
      {"deflate", Deflate(text, 15)},
      {"deflate", Deflate(text, -15)},  // raw, as some servers send it
      {"identity", text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Coding);
    TKVXContentDecoder decoder(c.Coding);
    std::string out;
    TKVXHttpBodySink sink(out, text.size());
    for (size_t i = 0; i < c.Encoded.size(); ++i) decoder.Feed(c.Encoded.substr(i, 1), sink);
    decoder.Finish();
    EXPECT_EQ(out, text);
    // One byte less of room: the decoded body does not fit, whatever the coding.
    std::string small;
    TKVXHttpBodySink tight(small, text.size() - 1);
    TKVXContentDecoder again(c.Coding);
    EXPECT_THROW(again.Feed(c.Encoded, tight), EIdHTTPBodyTooLarge);
    EXPECT_LT(small.size(), text.size());
  }
  TKVXContentDecoder truncated("gzip");
  std::string out;
  TKVXHttpBodySink sink(out, 1 << 20);
  const std::string gz = Deflate(text, 15 + 16);
  truncated.Feed(gz.substr(0, gz.size() / 2), sink);
  EXPECT_THROW(truncated.Finish(), EIdException);
  TKVXContentDecoder corrupt("gzip");
  EXPECT_THROW(corrupt.Feed("not gzip at all", sink), EIdException);
  EXPECT_THROW(TKVXContentDecoder("br"), EIdException);
}

TEST(KVXHttpClientTest, ResponseTimeOutFollowsTheRoundTrip) {
  auto clock = MakeKVX<TKVXManualClock>(0);
  TKVXProxyTimeoutManager timeouts(clock);
  EXPECT_EQ(timeouts.GetResponseTimeOut(), 35000);
  timeouts.GotResponse();  // nothing pending
  EXPECT_EQ(timeouts.GetResponseTimeOut(), 35000);
  const struct {
    uint32_t RoundTrip;
    int Expected;
  } steps[] = {{300, 1750}, {1200, 2400}, {0, 1750}};
  for (const auto& s : steps) {
    timeouts.SendingRequest();
    clock->Advance(s.RoundTrip);
    timeouts.GotResponse();
    EXPECT_EQ(timeouts.GetResponseTimeOut(), s.Expected);
  }
}

TEST(KVXHttpClientTest, ManagersHandOverWhatTheyLearnt) {
  auto a = MakeKVX<TKVXProxyManager>();
  auto b = MakeKVX<TKVXProxyManager>();
  a->GetTimeOutManager().SetResponseTimeOut(2400);
  a->AssignProxyInfosDetected(b.get());
  EXPECT_EQ(b->GetTimeOutManager().GetResponseTimeOut(), 2400);
  a->AssignProxyInfosDetected(a.get());
  EXPECT_EQ(a->GetTimeOutManager().GetResponseTimeOut(), 2400);
  EXPECT_FALSE(b->IsIIS5Proxy());
  EXPECT_EQ(a->StringToRequestStream("abc"), "abc");
  EXPECT_EQ(a->StringToRequestStream("d"), "d");

  TKVXProxyManagerLoginPasswordValidator validator;
  EXPECT_EQ(validator.Validate("  user ", ""), TKVXLoginPasswordValidateResult::vrOk);
  EXPECT_EQ(validator.Validate(" \t", "secret"), TKVXLoginPasswordValidateResult::vrBadLogin);
}

class TNullPrompt : public TKVXInterfacedObject, public IKVXLoginPasswordRequesterPrompt {
 public:
  bool Request(std::string_view, std::string&, std::string&) override { return false; }
};

TEST(KVXHttpClientTest, InjecterGivesManagersTheirCollaborators) {
  auto retriever = MakeKVX<test::TKVXFixedProxyRetriever>("", 0);
  auto injecter = MakeKVX<TKVXProxyManagerDepsInjecter>(retriever);
  GetIoCManager()->AddDependencyInjecter(injecter);
  auto plain = MakeKVX<TKVXProxyManager>();
  SetGlobalLoginPasswordPrompt(MakeKVX<TNullPrompt>());
  auto prompted = MakeKVX<TKVXProxyManager>();
  SetGlobalLoginPasswordPrompt(nullptr);
  GetIoCManager()->RemoveDependencyInjecter(injecter);
  auto alone = MakeKVX<TKVXProxyManager>();

  EXPECT_EQ(plain->GetProxySettings(), retriever);
  EXPECT_FALSE(plain->GetLoginPasswordRequester());
  EXPECT_TRUE(prompted->GetLoginPasswordRequester());
  EXPECT_FALSE(alone->GetProxySettings());
}

}  // namespace
}  // namespace kvx
