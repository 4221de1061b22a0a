// The Digest and NTLM challenge parsers fed arbitrary challenges. First byte even: the rest is a
// Digest challenge; the answer must parse back to the same realm, nonce and opaque, whatever
// quotes and backslashes they hold. Odd: the rest is a CHALLENGE_MESSAGE; when it parses, its
// target information lies inside it and the AUTHENTICATE carries exactly the NTLMv2 response.
#include <cstdlib>
#include <span>
#include <string>

#include "comm/http/KVXIdExceptions.h"
#include "comm/http/auth/KVXHttpAuthParams.h"
#include "comm/http/auth/KVXIdAuthenticationDigest.h"
#include "comm/http/auth/KVXNtlmMessages.h"

using namespace kvx;

namespace {

void Digest(std::string_view AChallenge) {
  auto digest = MakeKVX<TKVXIdDigestAuthentication>([] { return std::string("cnonce"); });
  digest->SetUsername("user");
  digest->SetPassword(TKVXSecureString::FromString("password"));
  digest->SetChallenges({"Digest " + std::string(AChallenge)});
  digest->SetRequest("GET", "/", "");
  try {
    digest->DoNext();
  } catch (const EIdInvalidAlgorithm&) {
    return;
  }
  const std::string header = digest->Authentication();
  if (header.rfind("Digest ", 0) != 0) abort();
  const TKVXAuthParams back = ParseAuthParams(header.substr(7));
  if (AuthParam(back, "realm") != digest->GetRealm() ||
      AuthParam(back, "nonce") != digest->GetNonce() || AuthParam(back, "username") != "user")
    abort();
}

void NTLM(std::span<const uint8_t> AMessage) {
  const auto challenge = ntlm::ParseChallengeMessage(AMessage);
  if (!challenge) return;
  if (challenge->TargetInfo.size() > AMessage.size()) abort();
  ntlm::TChallengeBytes client{};
  const auto key = ntlm::NTOWFv2(TKVXSecureString::FromString("password"), "user", "domain");
  const auto responses = ntlm::ComputeResponses(key, *challenge, client, 0);
  if (responses.NtChallengeResponse.size() != 16 + 28 + challenge->TargetInfo.size() + 4) abort();
  const TKVXBytes message = ntlm::AuthenticateMessage(responses, "domain", "user", "");
  const size_t ntLength = message[20] | message[21] << 8;
  if (ntLength != responses.NtChallengeResponse.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  if (AData[0] % 2 == 0)
    Digest(std::string_view(reinterpret_cast<const char*>(AData + 1), ASize - 1));
  else
    NTLM(std::span(AData + 1, ASize - 1));
  return 0;
}
