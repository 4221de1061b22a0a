/*
 * Implements the platform chain check with OpenSSL's X509_verify_cert. A process-wide trust store
 * is built lazily from the system paths or a PEM file and shared by reference count; each socket
 * takes its reference at construction and holds it until destroyed. Calls above depth 0 collect
 * intermediates into the socket's own stack. The depth-0 call then verifies the leaf against the
 * trust store, with that stack as the untrusted chain, the TLS server purpose, depth 7 and the
 * host name or IP address. One mutex serializes all checks in the process.
 */
#include "comm/tls/KVXPlatformSecureSocketImpl.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

std::mutex GTrustLock;
std::string GTrustedRootsFile;
X509_STORE* GTrustStore = nullptr;  // made on first use, replaced by SetTrustedRootsFile

// A counted reference to the current trust store; the system's unless a file was given.
X509_STORE* AcquireTrustStore() {
  std::lock_guard lock(GTrustLock);
  if (!GTrustStore) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    const bool loaded = GTrustedRootsFile.empty()
                            ? X509_STORE_set_default_paths(store) == 1
                            : X509_STORE_load_file(store, GTrustedRootsFile.c_str()) == 1;
    if (!loaded)
      UtilsLogWarning(nullptr, "%s",
                      "Unable to load the trusted root certificates" +
                          (GTrustedRootsFile.empty() ? std::string() : " of " + GTrustedRootsFile));
    GTrustStore = store;
  }
  X509_STORE_up_ref(GTrustStore);
  return GTrustStore;
}

// Matches the rule PrepareConnection uses for server names: dotted IPv4, or anything containing a
// colon, is checked as an IP address.
bool IsAddressLiteral(const std::string& AHost) {
  return TKVXClientSecureLayer::IsIPV4(AHost) || AHost.find(':') != std::string::npos;
}

}  // namespace

void SetTrustedRootsFile(const std::string& APemFile) {
  std::lock_guard lock(GTrustLock);
  GTrustedRootsFile = APemFile;
  // Drops only the global reference; the next AcquireTrustStore builds a new store from the new
  // file.
  X509_STORE_free(GTrustStore);  // sockets holding it keep their reference
  GTrustStore = nullptr;
}

TKVXPtr<IKVXPlatformSecureSocket> NewPlatformSecureSocket() {
  return MakeKVX<TKVXLinuxPlatformSecureSocket>();
}

TKVXLinuxPlatformSecureSocket::TKVXLinuxPlatformSecureSocket()
    : FTrustStore(AcquireTrustStore()), FMemoryIntermediateStore(sk_X509_new_null()) {}

TKVXLinuxPlatformSecureSocket::~TKVXLinuxPlatformSecureSocket() {
  sk_X509_pop_free(FMemoryIntermediateStore, X509_free);
  X509_STORE_free(FTrustStore);
}

bool TKVXLinuxPlatformSecureSocket::VerifyPeerCert(X509* AIdX509, const std::string& AHostname,
                                                   std::span<const uint8_t> ACert, int ADepth) {
  // One chain check at a time in the process: the trust roots and a layer's intermediate store
  // are shared between connections, and the library fills its caches in shared certificates
  // while it checks (names, key ids), which is not safe from two threads at once.
  static std::mutex checkLock;
  std::lock_guard checking(checkLock);
  if (ACert.empty()) UtilsLogWarning(this, "%s", "GetCertContext: invalid certificate size");
  // An empty DER marks the certificate as unreadable for both branches below.
  X509* cert = ACert.empty() ? nullptr : AIdX509;

  if (ADepth > 0) {
    if (!cert) {
      UtilsLogWarning(this, "%s", "Unable to convert intermediate X509 to PCERT_CONTEXT");
    } else if (FMemoryIntermediateStore) {
      // A certificate equal to one already stored replaces it, so repeated handshakes do not add
      // duplicates; distinct intermediates stay for the socket's lifetime and are offered to later
      // checks.
      for (int i = 0; i < sk_X509_num(FMemoryIntermediateStore); ++i)
        if (X509_cmp(sk_X509_value(FMemoryIntermediateStore, i), cert) == 0) {
          X509_free(sk_X509_delete(FMemoryIntermediateStore, i));
          break;
        }
      if (X509_up_ref(cert) != 1 || sk_X509_push(FMemoryIntermediateStore, cert) <= 0) {
        UtilsLogWarning(this, "%s",
                        "VerifyPeer: Could not add the certificate to the memory store.");
        X509_free(cert);
      }
    }
    return true;
  }

  // Preset so that every early return below reports a failure rather than X509_V_OK.
  FLastVerifyError = X509_V_ERR_UNSPECIFIED;
  if (!cert) {
    UtilsLogWarning(this, "%s", "VerifyPeer: Unable to convert server X509 to PCERT_CONTEXT");
    return false;
  }
  // Without a name to check, any valid certificate would pass.
  if (AHostname.empty()) {
    FLastVerifyError = X509_V_ERR_HOSTNAME_MISMATCH;
    UtilsLogWarning(this, "%s", "VerifyPeer: no server hostname to check the certificate for");
    return false;
  }
  if (!FTrustStore) {
    UtilsLogWarning(this, "%s", "VerifyPeer: no trust store");
    return false;
  }
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      X509_STORE_CTX_free);
  if (!ctx || X509_STORE_CTX_init(ctx.get(), FTrustStore, cert, FMemoryIntermediateStore) != 1 ||
      X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER) != 1) {
    UtilsLogWarning(this, "%s", "VerifyPeer: unable to set up the chain check");
    return false;
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_depth(param, KVXVerifyDepth);
  std::string host = AHostname;
  // Strips brackets: "[::1]" becomes "::1", which then counts as an address literal.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  bool nameSet;
  if (IsAddressLiteral(host)) {
    nameSet = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
  } else {
    // Wildcards are accepted only as a whole label: "*.example.com" can match, "w*.example.com"
    // cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    nameSet = X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
  }
  if (!nameSet) {
    FLastVerifyError = X509_V_ERR_HOSTNAME_MISMATCH;
    UtilsLogWarning(this, "VerifyPeer: unusable server hostname of %d characters", host.size());
    return false;
  }
  // On success the error becomes X509_V_OK; on failure the store context's error is kept for
  // GetLastVerifyError.
  if (X509_verify_cert(ctx.get()) == 1) {
    FLastVerifyError = X509_V_OK;
    return true;
  }
  FLastVerifyError = X509_STORE_CTX_get_error(ctx.get());
  UtilsLogWarning(this, "X509_verify_cert failed with error: %d (%s)", FLastVerifyError,
                  X509_verify_cert_error_string(FLastVerifyError));
  return false;
}

}  // namespace kvx
