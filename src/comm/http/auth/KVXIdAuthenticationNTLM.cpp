#include "comm/http/auth/KVXIdAuthenticationNTLM.h"

#include <openssl/rand.h>

#include <chrono>

#include "comm/http/KVXIdExceptions.h"
#include "comm/http/auth/KVXHttpAuthParams.h"
#include "config/credentials/KVXSecureString.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

ntlm::TChallengeBytes RandomClientChallenge() {
  ntlm::TChallengeBytes bytes{};
  if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
    throw EIdException("No random bytes for the NTLM client challenge");
  return bytes;
}

uint64_t FileTimeNow() {
  // 100 ns units since 1601-01-01: 11644473600 s before the Unix epoch.
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return uint64_t(since1970.count() / 100) + 116444736000000000ull;
}

}  // namespace

TKVXIdNTLMAuthentication::TKVXIdNTLMAuthentication(TClientChallengeSource AClientChallenge,
                                                   TTimeSource ATime)
    : FClientChallenge(AClientChallenge ? std::move(AClientChallenge) : RandomClientChallenge),
      FTime(ATime ? std::move(ATime) : FileTimeNow) {}

void TKVXIdNTLMAuthentication::Reset() {
  TKVXIdAuthentication::Reset();
  FState = TState::stStart;
  FRefusals = 0;
  FNextMessage.clear();
  FChallenge.reset();
}

TKVXAuthWhatsNext TKVXIdNTLMAuthentication::DoNext() {
  const std::string token = ChallengeOf(FChallenges, "NTLM").value_or("");
  if (!token.empty() && FState == TState::stNegotiateSent) {
    TKVXBytes bytes;
    try {
      bytes = TKVXSecureString::FromString(token).FromBase64().ToBytes();
    } catch (const std::exception&) {
      bytes.clear();  // not Base64: refused below
    }
    FChallenge = ntlm::ParseChallengeMessage(bytes);
    if (!FChallenge) {
      UtilsLogWarning(this, "NTLM challenge refused: %d characters", token.size());
      FState = TState::stStart;
      return TKVXAuthWhatsNext::wnFail;
    }
    // The AUTHENTICATE is made when it is sent, with the credentials asked for meanwhile.
    FState = TState::stChallenged;
    FNextMessage.clear();
    FCurrentStep = 2;
    return FUsername.empty() ? TKVXAuthWhatsNext::wnAskTheProgram : TKVXAuthWhatsNext::wnDoRequest;
  }
  // A bare challenge: the start, or the credentials just sent were refused.
  const bool refused = FState != TState::stStart;
  FState = TState::stStart;
  FChallenge.reset();
  if (refused && ++FRefusals >= 3) {
    FRefusals = 0;
    FCurrentStep = 0;
    return TKVXAuthWhatsNext::wnFail;
  }
  FNextMessage = ntlm::NegotiateMessage();
  FState = TState::stNegotiateSent;
  FCurrentStep = 1;
  return FUsername.empty() || refused ? TKVXAuthWhatsNext::wnAskTheProgram
                                      : TKVXAuthWhatsNext::wnDoRequest;
}

std::string TKVXIdNTLMAuthentication::Authentication() {
  if (FState == TState::stChallenged && FChallenge) {
    std::string user, domain;
    ntlm::SplitUserName(FUsername, user, domain);
    const auto key = ntlm::NTOWFv2(FPassword, user, domain);
    const auto responses = ntlm::ComputeResponses(key, *FChallenge, FClientChallenge(),
                                                  FChallenge->Timestamp.value_or(FTime()));
    FNextMessage = ntlm::AuthenticateMessage(responses, domain, user, "");
    FChallenge.reset();
    FState = TState::stAuthenticateSent;
  } else if (FNextMessage.empty()) {
    // An unprompted NEGOTIATE (a scheme known from an earlier exchange) opens the exchange as
    // one answering a bare challenge does: its CHALLENGE is the second step.
    FNextMessage = ntlm::NegotiateMessage();
    FState = TState::stNegotiateSent;
    FCurrentStep = 1;
  }
  return "NTLM " + std::string(TKVXSecureString::FromBytes(FNextMessage).ToBase64().View());
}

}  // namespace kvx
