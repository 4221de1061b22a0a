// The TLS 1.3 side of a client connection (GnuTLS through ngtcp2's crypto helper): ALPN
// "kvx-comm/1", SNI unless the host is an IP literal, and no trust of its own: the owner's
// judge sees the chain the server sent and alone decides. Loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <ngtcp2/ngtcp2_crypto.h>

struct gnutls_session_int;
struct gnutls_certificate_credentials_st;

namespace kvx::quic {

struct TCertView {
  const uint8_t* Data;
  size_t Length;
};

class IQuicCertificateJudge {
 public:
  virtual ~IQuicCertificateJudge() = default;
  // AChain[0] is the server's own certificate; ACount is at least 1. True accepts.
  virtual bool JudgeChain(const TCertView* AChain, unsigned ACount) = 0;
};

class TQuicTlsClient {
 public:
  explicit TQuicTlsClient(IQuicCertificateJudge& AJudge);
  ~TQuicTlsClient();
  TQuicTlsClient(const TQuicTlsClient&) = delete;
  TQuicTlsClient& operator=(const TQuicTlsClient&) = delete;

  // 0, or NC_E_TLS with the reason in AError.
  int Init(const char* AHost, std::string& AError);
  void SetConnection(ngtcp2_conn* AConn) { FConn = AConn; }
  void* NativeHandle() const { return FSession; }
  // The judge refused the server, or the server sent no certificate.
  bool Refused() const { return FRefused; }

 private:
  static ngtcp2_conn* GetConn(ngtcp2_crypto_conn_ref* ARef);
  static int Verify(gnutls_session_int* ASession);

  IQuicCertificateJudge& FJudge;
  ngtcp2_crypto_conn_ref FRef{};
  ngtcp2_conn* FConn = nullptr;
  gnutls_certificate_credentials_st* FCredentials = nullptr;
  gnutls_session_int* FSession = nullptr;
  bool FRefused = false;
};

}  // namespace kvx::quic
