/*
 * Turns OpenSSL certificate fields into text for logs: names, serial, validity dates, subject hash
 * and a SHA-256 fingerprint, plus a host-name normaliser. Each text helper accepts a null
 * certificate and then returns an empty string, while the two validity tests treat null as
 * failing. CertDisplayLines combines the helpers into labelled lines and colours the dates by
 * those tests.
 */
#include "comm/tls/KVXCertificateText.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include <ctime>
#include <memory>

#include "foundation/logging/KVXAnsiEscapes.h"

namespace kvx {
namespace {

// Strings allocated by OpenSSL must be released with OPENSSL_free, and TOpenSSLText does so on
// scope exit.
struct TOpenSSLFree {
  void operator()(char* p) const { OPENSSL_free(p); }
};
using TOpenSSLText = std::unique_ptr<char, TOpenSSLFree>;

std::string NameOneLine(X509_NAME* AName) {
  if (!AName) return {};
  // With no buffer given, X509_NAME_oneline allocates the text, and the caller owns it.
  TOpenSSLText text(X509_NAME_oneline(AName, nullptr, 0));
  return text ? std::string(text.get()) : std::string();
}

std::string TimeText(const ASN1_TIME* ATime) {
  std::tm tm{};
  // A missing or unparsable time reads as "?" rather than as empty.
  if (!ATime || ASN1_TIME_to_tm(ATime, &tm) != 1) return "?";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string Marked(const std::string& AText, bool AFailing) {
  return TAnsiEscapes(AText).FG(AFailing ? 9 : 10).ToString();
}

}  // namespace

std::string NormalizeCertHostName(std::string_view AHostName) {
  std::string result(AHostName);
  // Only one trailing dot is dropped and only ASCII A-Z is lowered, so "a.." becomes "a." and all
  // other bytes are kept.
  if (!result.empty() && result.back() == '.') result.pop_back();
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return result;
}

std::string CertFingerprint(X509* ACert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ACert || X509_digest(ACert, EVP_sha256(), digest, &length) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string result;
  // SHA-256 gives 32 bytes, which print as 64 hex digits and 31 colons: 95 characters within the
  // 96 reserved.
  result.reserve(length * 3);
  for (unsigned int i = 0; i < length; ++i) {
    if (i) result += ':';
    result += kHex[digest[i] >> 4];
    result += kHex[digest[i] & 15];
  }
  return result;
}

std::string CertSubjectOneLine(X509* ACert) {
  return ACert ? NameOneLine(X509_get_subject_name(ACert)) : std::string();
}

std::string CertIssuerOneLine(X509* ACert) {
  return ACert ? NameOneLine(X509_get_issuer_name(ACert)) : std::string();
}

std::string CertSubjectHash(X509* ACert) {
  return ACert ? fmt::format("{:08x}", X509_subject_name_hash(ACert)) : std::string();
}

std::string CertSerialText(X509* ACert) {
  if (!ACert) return {};
  // With a null second argument, ASN1_INTEGER_to_BN allocates a new BIGNUM, which BN_free releases
  // on scope exit.
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(
      ASN1_INTEGER_to_BN(X509_get0_serialNumber(ACert), nullptr), BN_free);
  if (!bn) return {};
  TOpenSSLText hex(BN_bn2hex(bn.get()));
  return hex ? std::string(hex.get()) : std::string();
}

std::string CertNotBeforeText(X509* ACert) {
  return ACert ? TimeText(X509_get0_notBefore(ACert)) : std::string();
}

std::string CertNotAfterText(X509* ACert) {
  return ACert ? TimeText(X509_get0_notAfter(ACert)) : std::string();
}

bool CertNotYetValid(X509* ACert) {
  // X509_cmp_current_time returns 0 on error and 1 when the time lies ahead, so an unreadable date
  // also counts as not yet valid.
  return !ACert || X509_cmp_current_time(X509_get0_notBefore(ACert)) >= 0;
}

bool CertExpired(X509* ACert) {
  // Here -1 means the date has passed and 0 means an error, and both count as expired.
  return !ACert || X509_cmp_current_time(X509_get0_notAfter(ACert)) <= 0;
}

std::vector<std::string> CertDisplayLines(X509* ACert) {
  // With a null certificate every value is empty and both dates are marked as failing.
  return {
      "Subject:     " + CertSubjectOneLine(ACert),
      "Issuer:      " + CertIssuerOneLine(ACert),
      "Serial:      " + CertSerialText(ACert),
      "Not before:  " + Marked(CertNotBeforeText(ACert), CertNotYetValid(ACert)),
      "Not after:   " + Marked(CertNotAfterText(ACert), CertExpired(ACert)),
      "SHA256:      " + CertFingerprint(ACert),
  };
}

}  // namespace kvx
