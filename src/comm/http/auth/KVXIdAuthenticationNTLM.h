#pragma once
// NTLM (NTLMv2 only) with credentials the user gives: "DOMAIN\user" or "user@domain" and a
// password; there is no single sign-on. NEGOTIATE, then the AUTHENTICATE answering the
// server's CHALLENGE, both on one kept-alive connection. Used by the thread of its client.

#include <functional>
#include <optional>

#include "comm/http/auth/KVXIdAuthentication.h"
#include "comm/http/auth/KVXNtlmMessages.h"

namespace kvx {

class TKVXIdNTLMAuthentication : public TKVXIdAuthentication {
 public:
  using TClientChallengeSource = std::function<ntlm::TChallengeBytes()>;
  using TTimeSource = std::function<uint64_t()>;  // FILETIME units
  TKVXIdNTLMAuthentication(TClientChallengeSource AClientChallenge = nullptr,
                           TTimeSource ATime = nullptr);

  std::string GetScheme() override { return "NTLM"; }
  // Without credentials: ask. A bare "NTLM" challenge: send NEGOTIATE (again after a refusal,
  // asking first; the third refusal fails). "NTLM <base64 CHALLENGE>" after a NEGOTIATE, asked
  // for or sent unprompted: send AUTHENTICATE (asking first when there are no credentials).
  TKVXAuthWhatsNext DoNext() override;
  std::string Authentication() override;
  bool KeepAlive() override { return true; }
  int GetSteps() override { return 3; }
  void Reset() override;

 private:
  enum class TState { stStart, stNegotiateSent, stChallenged, stAuthenticateSent };
  TState FState = TState::stStart;
  int FRefusals = 0;
  TKVXBytes FNextMessage;
  std::optional<ntlm::TChallengeMessage> FChallenge;  // stChallenged: what AUTHENTICATE answers
  TClientChallengeSource FClientChallenge;
  TTimeSource FTime;
};

}  // namespace kvx
