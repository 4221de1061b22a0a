/*
 * Computes Digest answers with MD5. DoNext re-parses the latest Digest challenge on every call,
 * which also draws a new client nonce from the injected source. Authentication then hashes the
 * credentials and the stored request into the response and raises the nonce count. Random values
 * come from the TLS library's generator.
 */
#include "comm/http/auth/KVXIdAuthenticationDigest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include "comm/http/KVXIdExceptions.h"
#include "comm/http/auth/KVXHttpAuthParams.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {
namespace {

constexpr std::string_view KAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string MD5Hex(std::string_view AText) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(AText.data(), AText.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw EIdException("MD5 is not available");
  std::string hex;
  // Each digest byte becomes two lowercase hex digits, giving the 32-character form that the
  // Digest hashes chain on.
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// A uniform value below ALimit from the random generator (rejection of the biased top).
unsigned RandomBelow(unsigned ALimit) {
  // For ALimit 62, 256 % 62 is 8, so bytes 248 to 255 are drawn again and each of the 62 results
  // keeps exactly 4 byte values.
  const unsigned ceiling = 256 - 256 % ALimit;
  for (;;) {
    unsigned char byte;
    if (RAND_bytes(&byte, 1) != 1) throw EIdException("No random bytes for the Digest nonce");
    if (byte < ceiling) return byte % ALimit;
  }
}

std::vector<std::string> Split(const std::string& AText, char ASeparator) {
  std::vector<std::string> items;
  for (const std::string& item : SplitText(AText, std::string_view(&ASeparator, 1))) {
    const size_t first = item.find_first_not_of(" \t");
    // Blank items are skipped and the rest are trimmed of spaces and tabs, so "auth, auth-int"
    // gives two options.
    if (first == std::string::npos) continue;
    items.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
  }
  return items;
}

}  // namespace

std::string GenerateDigestCNonce() {
  unsigned n = RandomBelow(16);
  // n is 0 to 15, lifted to 8 to 15 when it is 7 or below. The loop runs n + 1 times, so the nonce
  // has 9 to 16 characters.
  if (n <= 7) n += 8;
  std::string nonce;
  for (unsigned i = 0; i <= n; ++i) nonce += KAlphabet[RandomBelow(unsigned(KAlphabet.size()))];
  return nonce;
}

TKVXIdDigestAuthentication::TKVXIdDigestAuthentication(std::function<std::string()> ACNonceSource)
    : FCNonceSource(std::move(ACNonceSource)) {}

void TKVXIdDigestAuthentication::Reset() {
  TKVXIdAuthentication::Reset();
  FNonceCount = 1;
}

void TKVXIdDigestAuthentication::ParseChallenge() {
  // Every field is reassigned from the current challenge, so a parameter the challenge lacks
  // becomes empty instead of keeping the previous value.
  FDomain.clear();
  FQopOptions.clear();
  const TKVXAuthParams params = ParseAuthParams(ChallengeOf(FChallenges, "Digest").value_or(""));
  auto value = [&](std::string_view AName) { return AuthParam(params, AName).value_or(""); };
  FRealm = value("realm");
  Fnonce = value("nonce");
  FOpaque = value("opaque");
  FAlgorithm = value("algorithm");
  FDomain = Split(value("domain"), ' ');
  const std::string stale = value("stale");
  // Only "true" in any ASCII case sets FStale.
  FStale = stale.size() == 4 && SameTextAscii(stale, "true");
  FQopOptions = Split(value("qop"), ',');
  FCNonce = FCNonceSource();
  // An empty algorithm stands for MD5. The check runs after the fields are set, so on
  // EIdInvalidAlgorithm the object already holds this challenge's values.
  if (!FAlgorithm.empty() && !(FAlgorithm.size() == 3 && SameTextAscii(FAlgorithm, "MD5")) &&
      !(FAlgorithm.size() == 8 && SameTextAscii(FAlgorithm, "MD5-sess")))
    throw EIdInvalidAlgorithm();
}

TKVXAuthWhatsNext TKVXIdDigestAuthentication::DoNext() {
  ParseChallenge();
  // Steps 0 and 2 always send, and step 1 asks the program only when there is no user name. Any
  // later step fails and returns to 0, so four calls without a Reset end in failure.
  switch (FCurrentStep) {
    case 0:
      FCurrentStep = 1;
      return TKVXAuthWhatsNext::wnDoRequest;
    case 1:
      FCurrentStep = 2;
      return FUsername.empty() ? TKVXAuthWhatsNext::wnAskTheProgram
                               : TKVXAuthWhatsNext::wnDoRequest;
    case 2:
      FCurrentStep = 3;
      return TKVXAuthWhatsNext::wnDoRequest;
    default:
      FCurrentStep = 0;
      return TKVXAuthWhatsNext::wnFail;
  }
}

std::string TKVXIdDigestAuthentication::Authentication() {
  std::string qopText;
  for (const std::string& option : FQopOptions) qopText += (qopText.empty() ? "" : ",") + option;
  // The options are joined and searched as text, and auth-int is preferred. "auth,auth-int" gives
  // auth-int, and when neither word appears the joined text is used as it is.
  const std::string qop = qopText.find("auth-int") != std::string::npos ? "auth-int"
                          : qopText.find("auth") != std::string::npos   ? "auth"
                                                                        : qopText;
  // The nonce count is eight uppercase hex digits, so count 1 gives "00000001".
  const std::string nc = fmt::format("{:08X}", FNonceCount);

  // user ":" realm ":" password, every part kept even when empty.
  std::string secret = FUsername + ":" + FRealm + ":";
  secret.append(FPassword.View());
  std::string ha1Text = secret;
  // For MD5-sess, HA1 hashes MD5(user:realm:password) together with the server nonce and the
  // client nonce.
  if (FAlgorithm.size() == 8 && SameTextAscii(FAlgorithm, "MD5-sess"))
    ha1Text = MD5Hex(secret) + ":" + Fnonce + ":" + FCNonce;
  const std::string ha1 = MD5Hex(ha1Text);
  // Both buffers are zeroed after hashing, so the password text does not stay in them.
  std::fill(secret.begin(), secret.end(), '\0');
  std::fill(ha1Text.begin(), ha1Text.end(), '\0');

  std::string ha2Text = FMethod + ":" + FURI;
  // auth-int binds the entity body given to SetRequest: HA2 = MD5(method:uri:MD5(body)).
  if (qop == "auth-int") ha2Text += ":" + MD5Hex(FBody);
  const std::string ha2 = MD5Hex(ha2Text);
  // Without qop the response is MD5(HA1:nonce:HA2). With qop, the nonce count, the client nonce
  // and qop are placed between the nonce and HA2.
  const std::string middle = qop.empty() ? Fnonce : Fnonce + ":" + nc + ":" + FCNonce + ":" + qop;
  const std::string response = MD5Hex(ha1 + ":" + middle + ":" + ha2);
  // The next answer sends 00000002, and Reset brings the count back to 1.
  ++FNonceCount;

  std::string value = "Digest username=" + QuoteAuthValue(FUsername) +
                      ", realm=" + QuoteAuthValue(FRealm) + ", nonce=" + QuoteAuthValue(Fnonce) +
                      ", uri=" + QuoteAuthValue(FURI) + ", response=" + QuoteAuthValue(response);
  // algorithm and qop are written unquoted. nc and cnonce are appended even without qop, and stale
  // ends every value.
  if (!FAlgorithm.empty()) value += ", algorithm=" + FAlgorithm;
  if (!FOpaque.empty()) value += ", opaque=" + QuoteAuthValue(FOpaque);
  if (!qop.empty()) value += ", qop=" + qop;
  value += ", nc=" + nc + ", cnonce=" + QuoteAuthValue(FCNonce);
  value += std::string(", stale=") + (FStale ? "True" : "False");
  return value;
}

}  // namespace kvx
