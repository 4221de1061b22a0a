#pragma once
// How certificates are written in log lines and compared by fingerprint, and the one form of a
// host name used as a key for validated certificates and pins. Any thread.

#include <string>
#include <string_view>
#include <vector>

struct x509_st;

namespace kvx {

// Lower-case ASCII, one trailing dot dropped: "Server.Example.COM." -> "server.example.com".
std::string NormalizeCertHostName(std::string_view AHostName);

// SHA-256 of the DER encoding as lower-case hex pairs joined by ':' (95 characters); empty when
// the certificate cannot be encoded.
std::string CertFingerprint(x509_st* ACert);
std::string CertSubjectOneLine(x509_st* ACert);  // "/O=.../CN=..."
std::string CertIssuerOneLine(x509_st* ACert);
std::string CertSubjectHash(x509_st* ACert);    // 8 hex digits, as `openssl x509 -subject_hash`
std::string CertSerialText(x509_st* ACert);     // upper-case hex
std::string CertNotBeforeText(x509_st* ACert);  // "YYYY-MM-DD hh:mm:ss UTC"
std::string CertNotAfterText(x509_st* ACert);
bool CertNotYetValid(x509_st* ACert);
bool CertExpired(x509_st* ACert);
// Subject, issuer, serial, both dates (green when passing against the current time, red when
// failing) and fingerprint, one "Label:       value" line each.
std::vector<std::string> CertDisplayLines(x509_st* ACert);

}  // namespace kvx
