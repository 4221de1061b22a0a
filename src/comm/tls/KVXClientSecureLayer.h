#pragma once
// The TLS layer of all HTTP traffic: a TLS 1.3-only client context with fixed lists, and the
// check of the server's certificate. The decision is taken at depth 0: a certificate accepted
// before for the host (and still in its validity period) passes; otherwise OpenSSL verifies its
// chain, with the intermediates the servers of this layer sent, against the trust store for the
// host name or IP address, and then its pin, if the host has one, must match.
// A layer is used by the thread of its connection and outlives the connections it prepared.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

struct ssl_st;
struct ssl_ctx_st;
struct x509_st;

namespace kvx {

// The longest certificate chain either TLS layer verifies.
constexpr int KVXVerifyDepth = 7;

// Why a server certificate was refused.
enum class TKVXPeerRejection {
  prNone,         // accepted (or not checked yet)
  prChainOrHost,  // no trusted chain, out of date, or not for this host
  prPinMismatch,  // chain valid, but the host's pinned certificate is another one
  prOther,        // the certificate could not even be read
};

struct TKVXPeerVerdict {
  TKVXPeerRejection Rejection = TKVXPeerRejection::prNone;
  int OpenSSLError = 0;  // X509_V_OK or the verification error
};

// The chain check of one layer: it keeps the intermediates its servers sent.
class IKVXPlatformSecureSocket : public virtual IKVXInterface {
 public:
  // Depth > 0 keeps AIdX509 as an intermediate and answers true; depth 0 verifies its chain for
  // AHostname (purpose TLS server, depth 7, revocation not fetched). ACert is its DER form.
  virtual bool VerifyPeerCert(x509_st* AIdX509, const std::string& AHostname,
                              std::span<const uint8_t> ACert, int ADepth) = 0;
  // OpenSSL's verification error of the last depth-0 check (0 when it passed).
  virtual int GetLastVerifyError() = 0;
};

TKVXPtr<IKVXPlatformSecureSocket> NewPlatformSecureSocket();

// The roots every layer trusts: the system's store when empty (the default), else the
// certificates of a PEM file. Takes effect for platform sockets made afterwards.
void SetTrustedRootsFile(const std::string& APemFile);

class TKVXClientSecureLayer {
 public:
  TKVXClientSecureLayer();
  virtual ~TKVXClientSecureLayer();
  TKVXClientSecureLayer(const TKVXClientSecureLayer&) = delete;
  TKVXClientSecureLayer& operator=(const TKVXClientSecureLayer&) = delete;

  // The configured context; SSL objects made from it are checked by this layer once prepared.
  ssl_ctx_st* GetContext() const { return FContext; }
  // Ties a new SSL object to this layer: the host to check (also sent as server name unless it
  // is an address) and, when ASocket >= 0, Nagle off on the socket. Call before the handshake.
  void PrepareConnection(ssl_st* ASsl, int ASocket, const std::string& ACheckHostName);
  // After a failed handshake: why the peer was refused (prNone when it was not the check).
  static TKVXPeerVerdict GetPeerVerdict(const ssl_st* ASsl);

  // The QUIC client's check of a server chain in DER form (leaf, then intermediates).
  bool VerifyServerCertificate(std::span<const uint8_t> ALeafDer,
                               const std::vector<TKVXBytes>& AIntermediatesDer,
                               const std::string& AHostName, TKVXPeerVerdict* AVerdict = nullptr);
  // One certificate of a chain at its depth; only depth 0 decides. Refusals log eleven warnings.
  bool VerifyPeer(x509_st* ACert, int ADepth, const std::string& AHostName,
                  TKVXPeerVerdict& AVerdict);

  // "^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$"
  static bool IsIPV4(std::string_view AHostname);

  static const std::vector<std::string>& CipherSuites();  // TLS 1.3
  static const std::vector<std::string>& CipherList();    // TLS 1.2 and below
  static const std::vector<std::string>& Groups();
  const std::vector<std::string>& SignatureAlgorithms() const { return FSignatureAlgorithms; }

  // Kept for the layer's users; the verification does not read it.
  const std::string& GetCertificatePath() const { return FCertificatePath; }
  void SetCertificatePath(const std::string& APath) { FCertificatePath = APath; }

  // Replaces the chain check (tests count calls through it).
  void SetPlatformSecureSocket(TKVXPtr<IKVXPlatformSecureSocket> ASocket);

 protected:
  explicit TKVXClientSecureLayer(std::vector<std::string> ASignatureAlgorithms);

 private:
  std::vector<std::string> FSignatureAlgorithms;
  std::string FCertificatePath;
  TKVXPtr<IKVXPlatformSecureSocket> FPlatformSecureSocket;
  ssl_ctx_st* FContext = nullptr;
};

// The same layer with the three rsa_pkcs1 signature algorithms added at the end, for servers
// that need them (config.ini [Network] DeprecatedCiphers).
class TKVXClientSecureLayerCompat : public TKVXClientSecureLayer {
 public:
  TKVXClientSecureLayerCompat();
};

}  // namespace kvx
