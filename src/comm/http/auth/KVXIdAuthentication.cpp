/*
 * Builds the Basic Authorization value and steps Basic's four-state counter.
 */
#include "comm/http/auth/KVXIdAuthentication.h"

namespace kvx {

std::string BasicAuthorizationValue(const std::string& AUser, const TKVXSecureString& APassword) {
  TKVXBytes pair(AUser.begin(), AUser.end());
  pair.push_back(':');
  // The password's bytes are appended straight to the byte pair rather than to a std::string.
  pair.insert(pair.end(), APassword.Data(), APassword.Data() + APassword.Length());
  const TKVXSecureString encoded = TKVXSecureString::FromBytes(std::move(pair)).ToBase64();
  return "Basic " + std::string(encoded.View());
}

TKVXAuthWhatsNext TKVXIdBasicAuthentication::DoNext() {
  const int step = FCurrentStep;
  // Steps run 0, 1, 2, 3 and then wrap to 0. Step 0 sends at once when a user name is known, steps
  // 1 and 2 ask the program, and step 3 fails.
  FCurrentStep = (FCurrentStep + 1) % 4;
  if (step == 3) return TKVXAuthWhatsNext::wnFail;
  return step == 0 && !FUsername.empty() ? TKVXAuthWhatsNext::wnDoRequest
                                         : TKVXAuthWhatsNext::wnAskTheProgram;
}

std::string TKVXIdBasicAuthentication::Authentication() {
  return BasicAuthorizationValue(FUsername, FPassword);
}

}  // namespace kvx
