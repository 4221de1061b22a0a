/*
 * Builds the test PKI with OpenSSL. TOwnedPKI's constructor makes a temporary folder and creates
 * the root and intermediate keys and certificates. It then creates five leaves through the leaf
 * lambda and writes each one as PEM with WriteCerts and WriteKey. MakeCert fills in the serial,
 * validity, names and extensions, then signs. Every OpenSSL failure goes through Check to Fail,
 * which throws std::runtime_error carrying OpenSSL's error text. TestPKI keeps a single
 * function-local instance, and its folder is deleted when that static is destroyed at exit.
 */
#include "KVXTestPKI.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvx::test {
namespace {

struct TPKeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct TX509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct TBioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using TPKey = std::unique_ptr<EVP_PKEY, TPKeyFree>;
using TCert = std::unique_ptr<X509, TX509Free>;

// Takes the oldest error from OpenSSL's queue as text. The zeroed 256-byte buffer keeps the
// message terminated.
[[noreturn]] void Fail(const std::string& what) {
  char buf[256] = {};
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  throw std::runtime_error("test PKI: " + what + ": " + buf);
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Makes a fresh key on the named curve P-256. A null result throws through Check.
TPKey NewKey() {
  TPKey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// Parses a textual value such as "critical,CA:TRUE" in ctx, which supplies the issuer and subject
// that "hash" and "keyid" need. The extension is freed before the add result is checked, whether
// or not the add worked.
void AddExt(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  Check(ok, "add extension");
}

// Call sites fill this by position: {CommonName, SubjectAltName, IsCA, NotBeforeDays,
// NotAfterDays}. By default a certificate is valid from one day ago until 365 days ahead.
struct TCertSpec {
  std::string CommonName;
  std::string SubjectAltName;  // empty for CAs
  bool IsCA = false;
  long NotBeforeDays = -1;  // relative to now
  long NotAfterDays = 365;
};

// Signs with issuerKey; a null issuer makes the certificate self-signed.
TCert MakeCert(const TCertSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
  TCert cert(X509_new());
  Check(cert != nullptr, "X509_new");
  X509* x = cert.get();
  // The value 2 encodes X.509 v3, the version that allows the extensions added below.
  Check(X509_set_version(x, 2) == 1, "version");

  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  // Draws 64 random bits with the top bit set, so every serial is exactly 64 bits long and
  // positive (at least 2^63).
  Check(serial && BN_rand(serial.get(), 64, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1, "serial");
  Check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x)) != nullptr, "serial");

  // Offsets are given in seconds from now. With NotBeforeDays -1 that is 86400 s in the past;
  // Expired passes -10 and -1, which puts both bounds in the past.
  Check(X509_gmtime_adj(X509_getm_notBefore(x), spec.NotBeforeDays * 86400L) != nullptr,
        "notBefore");
  Check(X509_gmtime_adj(X509_getm_notAfter(x), spec.NotAfterDays * 86400L) != nullptr, "notAfter");

  X509_NAME* name = X509_get_subject_name(x);
  auto addEntry = [&](const char* field, const std::string& value) {
    Check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                     0) == 1,
          "subject");
  };
  addEntry("O", "KVX Test PKI");
  addEntry("CN", spec.CommonName);
  // With no issuer, the issuer name is the certificate's own subject, which makes it self-signed.
  Check(X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name) == 1, "issuer");
  Check(X509_set_pubkey(x, key) == 1, "public key");

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // When self-signed, the certificate acts as its own issuer in ctx, so keyid:always resolves to
  // its own subject key id.
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  if (spec.IsCA) {
    AddExt(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(x, &ctx, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(x, &ctx, NID_key_usage, "critical,digitalSignature");
    AddExt(x, &ctx, NID_ext_key_usage, "serverAuth");
    AddExt(x, &ctx, NID_subject_alt_name, spec.SubjectAltName);
  }
  // The key identifier first: a self-signed certificate's authority key id refers to it.
  AddExt(x, &ctx, NID_subject_key_identifier, "hash");
  AddExt(x, &ctx, NID_authority_key_identifier, "keyid:always");

  // Signs with SHA-256 using issuerKey, or with the certificate's own key when there is no issuer.
  Check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

std::unique_ptr<BIO, TBioFree> OpenForWrite(const std::string& path) {
  std::unique_ptr<BIO, TBioFree> bio(BIO_new_file(path.c_str(), "w"));
  Check(bio != nullptr, ("open " + path).c_str());
  return bio;
}

// Writes one PEM block per certificate in the given order, so a chain file is the leaf and then
// the intermediate. The file closes when bio leaves scope.
void WriteCerts(const std::string& path, const std::vector<X509*>& certs) {
  auto bio = OpenForWrite(path);
  for (X509* c : certs) Check(PEM_write_bio_X509(bio.get(), c) == 1, "write certificate");
}

// Passing no cipher and no password callback writes the key unencrypted.
void WriteKey(const std::string& path, EVP_PKEY* key) {
  auto bio = OpenForWrite(path);
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
}

struct TOwnedPKI : TKVXTestPKI {
  TOwnedPKI() {
    // mkdtemp replaces XXXXXX in place, so pattern becomes the created folder's path.
    char pattern[] = "/tmp/kvx-test-pki-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("test PKI: mkdtemp failed");
    Dir = pattern;
    const auto at = [&](const std::string& file) { return Dir + "/" + file; };

    TPKey rootKey = NewKey();
    // The root is valid from 30 days ago for 3650 days and the intermediate for 1825 days; the
    // root key signs the intermediate.
    TCert root =
        MakeCert({"KVX Test Root CA", "", true, -30, 3650}, rootKey.get(), nullptr, nullptr);
    TPKey caKey = NewKey();
    TCert ca = MakeCert({"KVX Test Intermediate CA", "", true, -30, 1825}, caKey.get(), root.get(),
                        rootKey.get());
    RootCert = at("root.pem");
    RootKey = at("root.key");
    IntermediateCert = at("intermediate.pem");
    IntermediateKey = at("intermediate.key");
    WriteCerts(RootCert, {root.get()});
    WriteKey(RootKey, rootKey.get());
    WriteCerts(IntermediateCert, {ca.get()});
    WriteKey(IntermediateKey, caKey.get());

    const std::string everyName = std::string("DNS:") + HostName + ",DNS:localhost,IP:127.0.0.1";
    // Writes stem.pem, stem.key and stem-chain.pem. The leaf's key and certificate are freed when
    // the lambda returns, while ca and caKey stay alive for later leaves.
    const auto leaf = [&](const std::string& stem, const TCertSpec& spec, bool selfSigned) {
      TPKey key = NewKey();
      TCert cert = selfSigned ? MakeCert(spec, key.get(), nullptr, nullptr)
                              : MakeCert(spec, key.get(), ca.get(), caKey.get());
      TKVXTestCertFiles files{at(stem + ".pem"), at(stem + ".key"), at(stem + "-chain.pem")};
      WriteCerts(files.Cert, {cert.get()});
      WriteKey(files.Key, key.get());
      if (selfSigned)
        WriteCerts(files.Chain, {cert.get()});
      else
        WriteCerts(files.Chain, {cert.get(), ca.get()});
      return files;
    };
    // These three leaves keep the default validity and are not CAs.
    Host = leaf("host", {HostName, std::string("DNS:") + HostName}, false);
    Loopback = leaf("loopback", {"localhost", "DNS:localhost,IP:127.0.0.1"}, false);
    OtherHost = leaf("other", {OtherHostName, std::string("DNS:") + OtherHostName}, false);
    Expired = leaf("expired", {HostName, everyName, false, -10, -1}, false);
    SelfSigned = leaf("selfsigned", {HostName, everyName}, true);
  }
  // Errors go into ec, so a failed removal at exit does not throw.
  ~TOwnedPKI() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

}  // namespace

// The function-local static is built on the first call, and concurrent first callers wait for it.
// If construction throws, the next call tries again.
const TKVXTestPKI& TestPKI() {
  static const TOwnedPKI pki;
  return pki;
}

}  // namespace kvx::test
