#pragma once
// HTTP Digest (RFC 2617 with the MD5 and MD5-sess algorithms) for proxies and servers. Each
// challenge is parsed at DoNext and gets a client nonce of its own; the nonce count rises with
// each answer and returns to 1 on Reset. Used by the thread of its client.

#include <functional>
#include <string>
#include <vector>

#include "comm/http/auth/KVXIdAuthentication.h"

namespace kvx {

// 9 to 16 characters drawn uniformly from [0-9A-Za-z] with the TLS library's random generator.
std::string GenerateDigestCNonce();

class TKVXIdDigestAuthentication : public TKVXIdAuthentication {
 public:
  explicit TKVXIdDigestAuthentication(
      std::function<std::string()> ACNonceSource = GenerateDigestCNonce);

  std::string GetScheme() override { return "Digest"; }
  // Parses the Digest challenge (EIdInvalidAlgorithm for another algorithm than MD5), then
  // steps: request, request (or ask without a user name), request, fail.
  TKVXAuthWhatsNext DoNext() override;
  std::string Authentication() override;
  bool KeepAlive() override { return false; }
  int GetSteps() override { return 2; }
  void Reset() override;

  const std::string& GetRealm() const { return FRealm; }
  const std::string& GetNonce() const { return Fnonce; }
  const std::string& GetAlgorithm() const { return FAlgorithm; }
  const std::vector<std::string>& GetQopOptions() const { return FQopOptions; }
  const std::vector<std::string>& GetDomain() const { return FDomain; }
  bool GetStale() const { return FStale; }
  const std::string& GetCNonce() const { return FCNonce; }

 private:
  void ParseChallenge();

  std::string FRealm;
  bool FStale = false;
  std::string FOpaque;
  std::vector<std::string> FDomain;
  std::string Fnonce;
  std::string FAlgorithm;
  std::vector<std::string> FQopOptions;
  int FNonceCount = 1;
  std::string FCNonce;
  std::function<std::string()> FCNonceSource;
};

}  // namespace kvx
