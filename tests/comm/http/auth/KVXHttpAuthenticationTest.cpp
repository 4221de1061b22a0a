// The authentication schemes on published vectors: Digest (RFC 2617, RFC 7616), MD4
// (RFC 1320), NTLMv2 (MS-NLMP 4.2.4), and the proxy manager's choice among offered schemes.
#include <algorithm>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "comm/http/KVXIdExceptions.h"
#include "comm/http/auth/KVXHttpAuthParams.h"
#include "comm/http/auth/KVXIdAuthenticationDigest.h"
#include "comm/http/auth/KVXIdAuthenticationNTLM.h"
#include "comm/http/auth/KVXMD4.h"
#include "comm/proxy/KVXProxyManager.h"

namespace kvx {
namespace {

template <class T>
std::string Hex(const T& ABytes) {
  std::string hex;
  for (uint8_t b : ABytes) hex += fmt::format("{:02x}", b);
  return hex;
}

TKVXBytes FromHex(std::string_view AHex) {
  TKVXBytes bytes;
  for (size_t i = 0; i + 1 < AHex.size(); i += 2)
    bytes.push_back(uint8_t(std::stoi(std::string(AHex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// The response item of a Digest header value.
std::string ResponseOf(const std::string& AHeader) {
  return AuthParam(ParseAuthParams(AHeader.substr(7)), "response").value_or("");
}

TKVXPtr<TKVXIdDigestAuthentication> Digest(const std::string& AChallenge, const std::string& AUser,
                                           const std::string& APassword, std::string ACNonce) {
  auto digest = MakeKVX<TKVXIdDigestAuthentication>([ACNonce] { return ACNonce; });
  digest->SetUsername(AUser);
  digest->SetPassword(TKVXSecureString::FromString(APassword));
  digest->SetChallenges({"Basic realm=\"other\"", AChallenge});
  digest->SetRequest("GET", "/dir/index.html", "");
  return digest;
}

TEST(KVXHttpAuthenticationTest, DigestPublishedVectors) {
  struct {
    const char* Name;
    std::string Challenge, User, Password, CNonce, Expected;
  } cases[] = {
      {"RFC 2617 3.5",
       "Digest realm=\"testrealm@host.com\", qop=\"auth\", "
       "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
       "Mufasa", "Circle Of Life", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
      {"RFC 7616 3.9.1",
       "Digest realm=\"http-auth@example.org\", qop=\"auth\", algorithm=MD5, "
       "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
       "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"",
       "Mufasa", "Circle of Life", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "8ca523f5e9506fed4657c9700eebdbec"},
      // Both offered: auth-int, over the empty body (independently computed).
      {"auth-int",
       "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=MD5, "
       "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\"",
       "Mufasa", "Circle of Life", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "8804a53d3640a40a4f73cea12c5ba451"},
      {"no qop",
       "Digest realm=\"http-auth@example.org\", "
       "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\"",
       "Mufasa", "Circle of Life", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "7b2cc3b30e75b4777ea31027084363fd"},
      {"MD5-sess",
       "Digest realm=\"http-auth@example.org\", qop=\"auth\", algorithm=MD5-sess, "
       "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\"",
       "Mufasa", "Circle of Life", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "e783283f46242139c486a698fec7211d"},
      {"empty realm", "Digest realm=\"\", qop=auth, nonce=abc", "Mufasa", "Circle of Life",
       "0a4f113b", "da79d84efd5f476d09bf47084d4f8175"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto digest = Digest(c.Challenge, c.User, c.Password, c.CNonce);
    EXPECT_EQ(digest->DoNext(), TKVXAuthWhatsNext::wnDoRequest);
    EXPECT_EQ(ResponseOf(digest->Authentication()), c.Expected);
  }
}

TEST(KVXHttpAuthenticationTest, DigestHeaderParsingAndCounting) {
  auto digest = Digest(
      "Digest realm=\"a \\\"quoted\\\" realm\", nonce=\"n1\", qop=\"auth, auth-int\", "
      "algorithm=MD5, opaque=\"op\", domain=\"/a /b\", stale=TRUE",
      "us\"er", "pw", "CN0NCE");
  EXPECT_EQ(digest->DoNext(), TKVXAuthWhatsNext::wnDoRequest);
  EXPECT_EQ(digest->GetRealm(), "a \"quoted\" realm");
  EXPECT_EQ(digest->GetNonce(), "n1");
  EXPECT_EQ(digest->GetAlgorithm(), "MD5");
  EXPECT_EQ(digest->GetQopOptions(), (std::vector<std::string>{"auth", "auth-int"}));
  EXPECT_EQ(digest->GetDomain(), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(digest->GetStale());
  const std::string first = digest->Authentication();
  EXPECT_EQ(first,
            "Digest username=\"us\\\"er\", realm=\"a \\\"quoted\\\" realm\", nonce=\"n1\", "
            "uri=\"/dir/index.html\", response=\"" +
                ResponseOf(first) +
                "\", algorithm=MD5, opaque=\"op\", qop=auth-int, nc=00000001, "
                "cnonce=\"CN0NCE\", stale=True");
  EXPECT_NE(digest->Authentication().find("nc=00000002"), std::string::npos);
  EXPECT_NE(digest->Authentication().find("nc=00000003"), std::string::npos);
  digest->Reset();
  EXPECT_NE(digest->Authentication().find("nc=00000001"), std::string::npos);

  auto noQop = Digest("Digest realm=\"r\", nonce=\"n\"", "u", "p", "c");
  noQop->DoNext();
  const std::string header = noQop->Authentication();
  EXPECT_EQ(header.find("qop="), std::string::npos);
  EXPECT_NE(header.find(", nc=00000001, cnonce=\"c\", stale=False"), std::string::npos);
  EXPECT_FALSE(digest->KeepAlive());
  EXPECT_EQ(digest->GetSteps(), 2);
}

TEST(KVXHttpAuthenticationTest, DigestStepsAlgorithmsAndClientNonces) {
  auto digest = MakeKVX<TKVXIdDigestAuthentication>();
  digest->SetChallenges({"Digest realm=\"r\", nonce=\"n\", qop=\"auth\""});
  std::set<std::string> nonces;
  const TKVXAuthWhatsNext steps[] = {
      TKVXAuthWhatsNext::wnDoRequest, TKVXAuthWhatsNext::wnAskTheProgram,
      TKVXAuthWhatsNext::wnDoRequest, TKVXAuthWhatsNext::wnFail, TKVXAuthWhatsNext::wnDoRequest};
  for (TKVXAuthWhatsNext expected : steps) {
    EXPECT_EQ(digest->DoNext(), expected);
    const std::string cnonce = digest->GetCNonce();
    EXPECT_GE(cnonce.size(), 9u);
    EXPECT_LE(cnonce.size(), 16u);
    EXPECT_EQ(
        cnonce.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
        std::string::npos);
    nonces.insert(cnonce);
  }
  EXPECT_EQ(nonces.size(), 5u);  // a new one for every challenge
  digest->SetUsername("user");
  digest->Reset();
  digest->DoNext();
  EXPECT_EQ(digest->DoNext(), TKVXAuthWhatsNext::wnDoRequest);

  for (const char* algorithm : {"SHA-256", "MD5-sess-extra", "sha-512-256"}) {
    digest->SetChallenges({std::string("Digest realm=\"r\", nonce=\"n\", algorithm=") + algorithm});
    try {
      digest->DoNext();
      FAIL() << algorithm;
    } catch (const EIdInvalidAlgorithm& e) {
      EXPECT_STREQ(e.what(),
                   "Unsupported hash algorithm. This implementation supports only MD5 encoding.");
    }
  }
  digest->SetChallenges({"Digest realm=\"r\", nonce=\"n\", algorithm=md5-SESS"});
  EXPECT_NO_THROW(digest->DoNext());
}

TEST(KVXHttpAuthenticationTest, MD4SuiteOfRFC1320) {
  struct {
    std::string Input, Digest;
  } cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "043f8582f241db351ce627e153e7f0e4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(MD4(c.Input)), c.Digest) << c.Input;
}

// MS-NLMP 4.2.4: User "User", domain "Domain", password "Password", time 0, client challenge
// aa x 8, and the CHALLENGE_MESSAGE of 4.2.4.3.
const char* KSpecChallenge =
    "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef0000000000000000"
    "2400240044000000060070170000000f53006500720076006500720002000c0044006f006d006100"
    "69006e0001000c0053006500720076006500720000000000";

TEST(KVXHttpAuthenticationTest, NTLMv2OfMSNLMP) {
  const TKVXSecureString password = TKVXSecureString::FromString("Password");
  EXPECT_EQ(Hex(ntlm::NTHash(password)), "a4f49c406510bdcab6824ee7c30fd852");
  const auto key = ntlm::NTOWFv2(password, "User", "Domain");
  EXPECT_EQ(Hex(key), "0c868a403bfd7a93a3001ef22ef02e3f");

  const TKVXBytes message = FromHex(KSpecChallenge);
  const auto challenge = ntlm::ParseChallengeMessage(message);
  ASSERT_TRUE(challenge);
  EXPECT_EQ(Hex(challenge->ServerChallenge), "0123456789abcdef");
  EXPECT_FALSE(challenge->Timestamp);
  ntlm::TChallengeBytes client;
  client.fill(0xaa);
  const auto responses = ntlm::ComputeResponses(key, *challenge, client, 0);
  EXPECT_EQ(Hex(responses.NtChallengeResponse).substr(0, 32), "68cd0ab851e51c96aabc927bebef6a1c");
  EXPECT_EQ(Hex(responses.LmChallengeResponse), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");

  std::string user, domain;
  const struct {
    const char* Login;
    const char* User;
    const char* Domain;
  } names[] = {
      {"DOMAIN\\user", "user", "DOMAIN"}, {"user@domain", "user", "domain"}, {"user", "user", ""}};
  for (const auto& n : names) {
    ntlm::SplitUserName(n.Login, user, domain);
    EXPECT_EQ(user, n.User);
    EXPECT_EQ(domain, n.Domain);
  }
}

TEST(KVXHttpAuthenticationTest, NTLMChallengeBoundsAndExchange) {
  const TKVXBytes message = FromHex(KSpecChallenge);
  // Every truncation, and a target info pointing past the end, is refused.
  for (size_t length = 0; length < message.size(); ++length)
    EXPECT_FALSE(ntlm::ParseChallengeMessage(std::span(message.data(), length))) << length;
  TKVXBytes outside = message;
  outside[44] = 0xff;
  EXPECT_FALSE(ntlm::ParseChallengeMessage(outside));

  ntlm::TChallengeBytes client;
  client.fill(0xaa);
  auto auth = MakeKVX<TKVXIdNTLMAuthentication>([client] { return client; }, [] { return 0ull; });
  EXPECT_EQ(auth->DoNext(),
            TKVXAuthWhatsNext::wnAskTheProgram);  // no credentials: no single sign-on
  auth->SetUsername("Domain\\User");
  auth->SetPassword(TKVXSecureString::FromString("Password"));
  auth->Reset();
  auth->SetChallenges({"NTLM"});
  EXPECT_EQ(auth->DoNext(), TKVXAuthWhatsNext::wnDoRequest);
  EXPECT_EQ(auth->Authentication().substr(0, 17), "NTLM TlRMTVNTUAAB");  // NEGOTIATE
  auth->SetChallenges(
      {"NTLM " + std::string(TKVXSecureString::FromBytes(message).ToBase64().View())});
  EXPECT_EQ(auth->DoNext(), TKVXAuthWhatsNext::wnDoRequest);
  const std::string value = auth->Authentication();
  const TKVXBytes authenticate =
      TKVXSecureString::FromString(value.substr(5)).FromBase64().ToBytes();
  ASSERT_GE(authenticate.size(), 64u);
  EXPECT_EQ(authenticate[8], 3);
  const size_t ntOffset = authenticate[24] | authenticate[25] << 8;
  EXPECT_EQ(Hex(std::span(authenticate).subspan(ntOffset, 16)), "68cd0ab851e51c96aabc927bebef6a1c");
  EXPECT_TRUE(auth->KeepAlive());
  // Refused three times in a row: ask again twice, then give up.
  for (TKVXAuthWhatsNext expected :
       {TKVXAuthWhatsNext::wnAskTheProgram, TKVXAuthWhatsNext::wnAskTheProgram,
        TKVXAuthWhatsNext::wnFail}) {
    auth->SetChallenges({"NTLM"});
    EXPECT_EQ(auth->DoNext(), expected);
  }
}

// Exposes the proxy manager's choice of a class for a 407.
class TSelectingManager : public TKVXProxyManager {
 public:
  using TKVXProxyManager::SelectProxyAuthorization;
};

TEST(KVXHttpAuthenticationTest, ProxyManagerChoosesAmongOfferedSchemes) {
  struct {
    std::vector<std::string> Offered;
    const char* Scheme;
    const char* AuthType;
    bool BasicByDefault;
  } cases[] = {
      {{"NTLM", "Basic realm=\"p\""}, "NTLM", "NTLM", false},
      {{"Basic realm=\"p\"", "Digest realm=\"p\", nonce=\"n\""}, "Basic", "BASIC", true},
      {{"Digest realm=\"p\", nonce=\"n\""}, "Digest", "DIGEST", false},
  };
  for (const auto& c : cases) {
    auto manager = MakeKVX<TSelectingManager>();
    const TKVXAuthClass chosen = manager->SelectProxyAuthorization({}, c.Offered);
    EXPECT_EQ(chosen.Scheme, c.Scheme);
    EXPECT_EQ(manager->GetAuthType(), c.AuthType);
    EXPECT_EQ(manager->ProxyParams().BasicByDefault, c.BasicByDefault);
  }
  auto manager = MakeKVX<TSelectingManager>();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(manager->SelectProxyAuthorization({}, {"Basic"}));
  EXPECT_FALSE(manager->GetAuthFailed());
  EXPECT_FALSE(manager->SelectProxyAuthorization({}, {"Basic"}));
  EXPECT_TRUE(manager->GetAuthFailed());
  manager->ResetAuthTries();
  EXPECT_TRUE(manager->SelectProxyAuthorization({}, {"Basic"}));

  // A scheme negotiated earlier starts the next connection; Digest never keeps it alive.
  auto next = MakeKVX<TKVXProxyManager>();
  next->SetAuthType("digest");
  EXPECT_EQ(next->GetAuthType(), "DIGEST");
  EXPECT_TRUE(next->SendZeroContentLength());
  next->SetAuthType("NTLM");
  EXPECT_FALSE(next->SendZeroContentLength());
  next->PrepareRequestHeaders();
  EXPECT_EQ(next->Request().Connection, "keep-alive");
}

}  // namespace
}  // namespace kvx
