/*
 * Sets up a TLS 1.3-only OpenSSL client context and replaces OpenSSL's built-in chain verification
 * with VerifyChain, which walks the certificates the server sent through VerifyPeer.
 * PrepareConnection must run on each SSL object before its handshake. It attaches a
 * TKVXSecureConnection through ex-data, holding the normalized host name and the verdict that
 * VerifyPeer fills and GetPeerVerdict later reads. Intermediates only go to the platform socket's
 * memory store. The leaf at depth 0 decides: first against the validated-certificate cache, then
 * through the platform socket's chain and host check, then against the host's pin.
 * VerifyServerCertificate runs the same VerifyPeer path on DER input without an SSL object.
 */
#include "comm/tls/KVXClientSecureLayer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>

#include "comm/tls/KVXCertificateText.h"
#include "comm/tls/KVXPinnedCerts.h"
#include "comm/tls/KVXValidatedCertCache.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Signature algorithms of the default layer, passed in this order to SSL_CTX_set1_sigalgs_list.
const std::vector<std::string> KVXSignatureAlgorithms = {"ecdsa_secp256r1_sha256",
                                                         "ecdsa_secp384r1_sha384",
                                                         "ecdsa_secp521r1_sha512",
                                                         "rsa_pss_rsae_sha256",
                                                         "rsa_pss_rsae_sha384",
                                                         "rsa_pss_rsae_sha512",
                                                         "ed25519",
                                                         "ed448",
                                                         "rsa_pss_pss_sha256",
                                                         "rsa_pss_pss_sha384",
                                                         "rsa_pss_pss_sha512"};
// Appended after the default list only by TKVXClientSecureLayerCompat.
const std::vector<std::string> KVXCompatSignatureAlgorithms = {
    "rsa_pkcs1_sha256", "rsa_pkcs1_sha384", "rsa_pkcs1_sha512"};

// Builds the colon-separated form that OpenSSL's list setters take: {"X25519", "P-256"} gives
// "X25519:P-256", and an empty vector gives an empty string.
std::string JoinNames(const std::vector<std::string>& ANames) {
  std::string result;
  for (const std::string& name : ANames) {
    if (!result.empty()) result += ':';
    result += name;
  }
  return result;
}

// What one prepared SSL object needs in the verification: owned by it through its ex-data.
struct TKVXSecureConnection {
  // Already normalized by PrepareConnection; VerifyPeer normalizes it again before use.
  std::string CheckHostName;
  // Written by VerifyPeer at depth 0 during the handshake and copied out by GetPeerVerdict
  // afterwards.
  TKVXPeerVerdict Verdict;
};

// Free callback registered with the ex-data index, so OpenSSL deletes the connection record when
// it frees the SSL object; for an SSL object never prepared the pointer is null, which delete
// accepts.
void FreeConnection(void*, void* APtr, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<TKVXSecureConnection*>(APtr);
}

// Allocated once per process on the first call, through a function-local static that is
// initialized thread-safely, so every layer shares the same index.
int ConnectionIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeConnection);
  return index;
}

// Null for a null SSL object and for one that PrepareConnection never saw.
TKVXSecureConnection* ConnectionOf(const SSL* ASsl) {
  return ASsl ? static_cast<TKVXSecureConnection*>(SSL_get_ex_data(ASsl, ConnectionIndex()))
              : nullptr;
}

// Serializes in two passes: the first i2d_X509 call with no output buffer only measures, and the
// second writes and advances out. Any failure or size mismatch returns an empty vector, which the
// checks later treat as an unreadable certificate.
TKVXBytes ToDer(TKVXClientSecureLayer* ASelf, X509* ACert) {
  const int size = ACert ? i2d_X509(ACert, nullptr) : -1;
  if (size <= 0) {
    UtilsLogWarning(ASelf, "%s", "GetCertContext: unable to convert X509 to DER");
    return {};
  }
  TKVXBytes der;
  try {
    der.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    UtilsLogWarning(ASelf, "%s", "GetCertContext: unable to allocate memory");
    return {};
  }
  unsigned char* out = der.data();
  if (i2d_X509(ACert, &out) != size) {
    UtilsLogWarning(ASelf, "%s", "GetCertContext: unable to convert X509 to DER");
    return {};
  }
  return der;
}

// OpenSSL's hook for the whole server chain: the chain as sent, leaf first, decided at depth 0.
int VerifyChain(X509_STORE_CTX* ACtx, void* ALayer) {
  // ALayer is the this pointer given to SSL_CTX_set_cert_verify_callback, so the layer must
  // outlive the handshakes made from its context.
  auto* layer = static_cast<TKVXClientSecureLayer*>(ALayer);
  // The SSL object is found through the store context's ex-data slot that OpenSSL reserves for it.
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ACtx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  TKVXSecureConnection* connection = ConnectionOf(ssl);
  X509* leaf = X509_STORE_CTX_get0_cert(ACtx);
  if (!connection || !leaf) {
    // A connection nobody prepared has no host to check.
    X509_STORE_CTX_set_error(ACtx, X509_V_ERR_APPLICATION_VERIFICATION);
    // Returning 0 makes the handshake fail with the error just set.
    return 0;
  }
  STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(ACtx);
  // Walks the sent stack from its last entry down to index 1, each at the depth of its index, so
  // the intermediates reach the memory store before the leaf is checked. With three certificates
  // sent, this gives depths 2 and 1, then the leaf at 0. Their results are ignored, since
  // VerifyPeer answers true above depth 0.
  for (int depth = sent ? sk_X509_num(sent) - 1 : 0; depth >= 1; --depth)
    layer->VerifyPeer(sk_X509_value(sent, depth), depth, connection->CheckHostName,
                      connection->Verdict);
  if (layer->VerifyPeer(leaf, 0, connection->CheckHostName, connection->Verdict)) return 1;
  // After a pin mismatch the chain itself passed and no OpenSSL error is recorded, so the generic
  // application error is reported instead of X509_V_OK; otherwise OpenSSL would not see a failure.
  X509_STORE_CTX_set_error(ACtx, connection->Verdict.OpenSSLError != X509_V_OK
                                     ? connection->Verdict.OpenSSLError
                                     : X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

}  // namespace

TKVXClientSecureLayer::TKVXClientSecureLayer() : TKVXClientSecureLayer(KVXSignatureAlgorithms) {}

TKVXClientSecureLayer::TKVXClientSecureLayer(std::vector<std::string> ASignatureAlgorithms)
    : FSignatureAlgorithms(std::move(ASignatureAlgorithms)),
      FPlatformSecureSocket(NewPlatformSecureSocket()) {
  // TLS_client_method allows every protocol version; the two setters below pin both ends to 1.3.
  FContext = SSL_CTX_new(TLS_client_method());
  // The && chain stops at the first setter that fails, leaving the rest unrun.
  const bool configured =
      FContext && SSL_CTX_set_min_proto_version(FContext, TLS1_3_VERSION) == 1 &&
      SSL_CTX_set_max_proto_version(FContext, TLS1_3_VERSION) == 1 &&
      SSL_CTX_set_ciphersuites(FContext, JoinNames(CipherSuites()).c_str()) == 1 &&
      SSL_CTX_set_cipher_list(FContext, JoinNames(CipherList()).c_str()) == 1 &&
      SSL_CTX_set1_groups_list(FContext, JoinNames(Groups()).c_str()) == 1 &&
      SSL_CTX_set1_sigalgs_list(FContext, JoinNames(FSignatureAlgorithms).c_str()) == 1;
  // A throwing constructor never runs the destructor, so the context is freed here. SSL_CTX_free
  // accepts null when SSL_CTX_new itself failed; in that case the error queue may be empty, and
  // the message reads "no context".
  if (!configured) {
    const unsigned long error = ERR_get_error();
    SSL_CTX_free(FContext);
    throw EKVXException(std::string("TLS layer set-up failed: ") +
                        (error ? ERR_reason_error_string(error) : "no context"));
  }
  // SSL_VERIFY_PEER makes a refused chain abort the handshake; the callback set below takes over
  // the whole chain verification, with this layer as its argument.
  SSL_CTX_set_verify(FContext, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_verify_depth(FContext, KVXVerifyDepth);
  SSL_CTX_set_cert_verify_callback(FContext, VerifyChain, this);
}

TKVXClientSecureLayer::~TKVXClientSecureLayer() { SSL_CTX_free(FContext); }

// The eleven default names followed by the three rsa_pkcs1 ones, built in a lambda because the
// base constructor needs the list before any body runs.
TKVXClientSecureLayerCompat::TKVXClientSecureLayerCompat()
    : TKVXClientSecureLayer([] {
        std::vector<std::string> names = KVXSignatureAlgorithms;
        names.insert(names.end(), KVXCompatSignatureAlgorithms.begin(),
                     KVXCompatSignatureAlgorithms.end());
        return names;
      }()) {}

// Function-local statics: built once, shared by all layers and returned by reference.
const std::vector<std::string>& TKVXClientSecureLayer::CipherSuites() {
  static const std::vector<std::string> names = {"TLS_AES_256_GCM_SHA384", "TLS_AES_128_GCM_SHA256",
                                                 "TLS_AES_128_CCM_SHA256",
                                                 "TLS_CHACHA20_POLY1305_SHA256"};
  return names;
}

const std::vector<std::string>& TKVXClientSecureLayer::CipherList() {
  static const std::vector<std::string> names = {
      "ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES128-GCM-SHA256",
      "ECDHE-ECDSA-AES256-CCM",        "ECDHE-ECDSA-AES128-CCM",
      "ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-RSA-AES256-GCM-SHA384",
      "ECDHE-RSA-AES128-GCM-SHA256",   "ECDHE-RSA-CHACHA20-POLY1305"};
  return names;
}

// Key exchange groups, passed in this order to SSL_CTX_set1_groups_list.
const std::vector<std::string>& TKVXClientSecureLayer::Groups() {
  static const std::vector<std::string> names = {"X25519", "P-256", "P-384", "P-521", "X448"};
  return names;
}

// The replacement takes over both intermediate storage and the leaf check, so intermediates kept
// by the previous socket are no longer offered.
void TKVXClientSecureLayer::SetPlatformSecureSocket(TKVXPtr<IKVXPlatformSecureSocket> ASocket) {
  KVX_ASSERT(ASocket, "pss");
  FPlatformSecureSocket = std::move(ASocket);
}

void TKVXClientSecureLayer::PrepareConnection(SSL* ASsl, int ASocket,
                                              const std::string& ACheckHostName) {
  // The SSL object must come from this layer's context, because VerifyChain reaches this layer
  // only through that context's callback.
  KVX_ASSERT(ASsl && SSL_get_SSL_CTX(ASsl) == FContext, "pc");
  auto connection = std::make_unique<TKVXSecureConnection>();
  connection->CheckHostName = NormalizeCertHostName(ACheckHostName);
  // SSL_set_ex_data does not free a previous value, so a record left by an earlier
  // PrepareConnection on the same SSL object is deleted first; preparing twice therefore resets
  // the verdict.
  delete ConnectionOf(ASsl);
  SSL_set_ex_data(ASsl, ConnectionIndex(), connection.release());
  // Read back from the stored record because the unique_ptr was released.
  const std::string& host = ConnectionOf(ASsl)->CheckHostName;
  // Server name indication is sent only for names. Empty hosts, dotted IPv4 and anything
  // containing a colon, such as an IPv6 literal, are left out.
  if (!host.empty() && !IsIPV4(host) && host.find(':') == std::string::npos)
    SSL_set_tlsext_host_name(ASsl, host.c_str());
  // A negative socket skips the option, and the result of setsockopt is not checked.
  if (ASocket >= 0) {
    const int on = 1;
    ::setsockopt(ASocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
}

// Returns a copy; a null or never-prepared SSL object gives prNone with error 0.
TKVXPeerVerdict TKVXClientSecureLayer::GetPeerVerdict(const SSL* ASsl) {
  const TKVXSecureConnection* connection = ConnectionOf(ASsl);
  return connection ? connection->Verdict : TKVXPeerVerdict{};
}

bool TKVXClientSecureLayer::VerifyServerCertificate(std::span<const uint8_t> ALeafDer,
                                                    const std::vector<TKVXBytes>& AIntermediatesDer,
                                                    const std::string& AHostName,
                                                    TKVXPeerVerdict* AVerdict) {
  TKVXPeerVerdict verdict;
  // Counts down, so the last intermediate goes in first, each at depth index+1. With two
  // intermediates, index 1 goes in at depth 2 and index 0 at depth 1, then the leaf at 0.
  // Intermediates that fail to parse are skipped without a log.
  for (size_t i = AIntermediatesDer.size(); i-- > 0;) {
    const unsigned char* in = AIntermediatesDer[i].data();
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        d2i_X509(nullptr, &in, long(AIntermediatesDer[i].size())), X509_free);
    if (cert) VerifyPeer(cert.get(), int(i) + 1, AHostName, verdict);
  }
  const unsigned char* in = ALeafDer.data();
  std::unique_ptr<X509, decltype(&X509_free)> leaf(d2i_X509(nullptr, &in, long(ALeafDer.size())),
                                                   X509_free);
  bool accepted = false;
  // An unreadable leaf never reaches VerifyPeer, so its verdict is set here instead.
  if (!leaf) {
    UtilsLogWarning(this, "VerifyPeer: unable to read the server certificate (%d bytes)",
                    ALeafDer.size());
    verdict = {TKVXPeerRejection::prOther, X509_V_ERR_UNSPECIFIED};
  } else {
    accepted = VerifyPeer(leaf.get(), 0, AHostName, verdict);
  }
  // AVerdict is optional and is only written once, at the end.
  if (AVerdict) *AVerdict = verdict;
  return accepted;
}

bool TKVXClientSecureLayer::VerifyPeer(X509* ACert, int ADepth, const std::string& AHostName,
                                       TKVXPeerVerdict& AVerdict) {
  // Normalized here too, so callers may pass raw names; the same string keys the cache, the pin
  // store and the platform check.
  const std::string host = NormalizeCertHostName(AHostName);
  // An empty result is passed on as is; the platform socket then treats the certificate as
  // unreadable.
  TKVXBytes der = ToDer(this, ACert);
  if (ADepth > 0) {
    // Intermediates only feed the memory store.
    FPlatformSecureSocket->VerifyPeerCert(ACert, host, der, ADepth);
    // Above depth 0 the answer is always true, and AVerdict is left untouched.
    return true;
  }
  TKVXPtr<IKVXValidatedCertCache> cache = GetValidatedCertCache();
  // Cleared before the decision, so a cache hit returns prNone with error 0.
  AVerdict = {};
  // Fast path: a certificate stored for this exact host is accepted without the chain, host or pin
  // checks, as long as its dates still hold. An empty DER never takes this path.
  bool accepted = !der.empty() && cache->IsCertValid(host, der) && !CertNotYetValid(ACert) &&
                  !CertExpired(ACert);
  if (!accepted) {
    // On a cache miss or outside the validity dates, the full chain and host check runs; its
    // error, X509_V_OK on success, goes into the verdict either way.
    accepted = FPlatformSecureSocket->VerifyPeerCert(ACert, host, der, 0);
    AVerdict.OpenSSLError = FPlatformSecureSocket->GetLastVerifyError();
    if (!accepted)
      AVerdict.Rejection =
          der.empty() ? TKVXPeerRejection::prOther : TKVXPeerRejection::prChainOrHost;
    if (accepted) {
      // Pins are only consulted after the chain passed; without a pin store, as before
      // LoadPinnedCertificates, every host counts as unpinned.
      if (TKVXPtr<IKVXPinnedCerts> pins = GetPinnedCertificates()) {
        switch (pins->CheckCert(host, CertFingerprint(ACert))) {
          case TKVXPinCheck::pcNotPinned:
            UtilsLogInfo(this, "%s", host + " has no corresponding pinned certificate");
            break;
          case TKVXPinCheck::pcMatch:
            UtilsLogInfo(this, "%s", "Pinned certificate for " + host + " ok");
            break;
          case TKVXPinCheck::pcMismatch:
            UtilsLogWarning(
                this, "%s",
                "Pinned certificate for " + host + " not corresponding to received certificate");
            accepted = false;
            AVerdict.Rejection = TKVXPeerRejection::prPinMismatch;
            break;
        }
      }
      // Only certificates that passed both the chain and the pin check are stored, so later
      // connections to this host take the fast path.
      if (accepted) cache->StoreCertValidated(host, der);
    }
  }
  if (accepted) return true;

  // Each refusal logs eleven warnings; the subject is computed once and logged twice.
  const std::string subject = CertSubjectOneLine(ACert);
  const bool openSSLOk = AVerdict.OpenSSLError == X509_V_OK;
  UtilsLogWarning(this, "%s", "VerifyPeer has rejected certificate: " + subject);
  UtilsLogWarning(this, "%s", "VerifyPeer: server hostname: " + host);
  UtilsLogWarning(this, "%s", "VerifyPeer: Issuer: " + CertIssuerOneLine(ACert));
  UtilsLogWarning(this, "%s", "VerifyPeer: Subject: " + subject);
  UtilsLogWarning(this, "%s", "VerifyPeer: Subject hash: " + CertSubjectHash(ACert));
  UtilsLogWarning(this, "%s", "VerifyPeer: certificate: " + CertFingerprint(ACert));
  UtilsLogWarning(this, "VerifyPeer: Depth: %d", ADepth);
  UtilsLogWarning(this, "%s",
                  "VerifyPeer: expiration: not before " + CertNotBeforeText(ACert) +
                      ", not after " + CertNotAfterText(ACert));
  UtilsLogWarning(this, "%s", "VerifyPeer: SN: " + CertSerialText(ACert));
  // -1 stands for true and 0 for false here.
  UtilsLogWarning(this, "VerifyPeer: OpenSSL Ok: %d", openSSLOk ? -1 : 0);
  UtilsLogWarning(this, "%s",
                  std::string("VerifyPeer: OpenSSL Error: ") +
                      X509_verify_cert_error_string(AVerdict.OpenSSLError));
  return false;
}

bool TKVXClientSecureLayer::IsIPV4(std::string_view AHostname) {
  int groups = 0, digits = 0;
  for (char c : AHostname) {
    if (c >= '0' && c <= '9') {
      if (++digits > 3) return false;
    } else if (c == '.' && digits > 0 && groups < 3) {
      ++groups;
      digits = 0;
    } else {
      return false;
    }
  }
  // Requires a final group, so "1.2.3." fails.
  return groups == 3 && digits > 0;
}

}  // namespace kvx
