/*
 * Sets up the TLS 1.3 client session that ngtcp2 drives and passes the server's certificate chain
 * to the owner's judge. Init allocates credentials and a session, applies the priority string,
 * lets ngtcp2's GnuTLS helper configure the session, makes the ALPN mandatory and sets SNI when
 * the host is a name. It then stores FRef as the session pointer and installs Verify. ngtcp2's
 * helper reaches the connection through FRef's GetConn, so SetConnection must be called before the
 * handshake runs. Verify reads the same pointer back to reach this object.
 */
#include "KVXQuicTls.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include "varnel_quic.h"

namespace kvx::quic {

namespace {

// TLS 1.3 only and without the middlebox compatibility mode, as QUIC requires.
constexpr char KPriority[] = "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3";

bool IsIpLiteral(const char* AHost) {
  in6_addr buffer;
  return inet_pton(AF_INET, AHost, &buffer) == 1 || inet_pton(AF_INET6, AHost, &buffer) == 1;
}

}  // namespace

TQuicTlsClient::TQuicTlsClient(IQuicCertificateJudge& AJudge) : FJudge(AJudge) {
  FRef.get_conn = &TQuicTlsClient::GetConn;
  FRef.user_data = this;
}

TQuicTlsClient::~TQuicTlsClient() {
  if (FSession) gnutls_deinit(FSession);
  if (FCredentials) gnutls_certificate_free_credentials(FCredentials);
}

// Called by ngtcp2's crypto helper with the ref stored as the session pointer. It yields null
// until SetConnection has run.
ngtcp2_conn* TQuicTlsClient::GetConn(ngtcp2_crypto_conn_ref* ARef) {
  return static_cast<TQuicTlsClient*>(ARef->user_data)->FConn;
}

int TQuicTlsClient::Init(const char* AHost, std::string& AError) {
  int rv = gnutls_certificate_allocate_credentials(&FCredentials);
  if (rv == 0) {
    rv = gnutls_init(&FSession,
                     GNUTLS_CLIENT | GNUTLS_ENABLE_EARLY_DATA | GNUTLS_NO_END_OF_EARLY_DATA);
  }
  if (rv == 0) rv = gnutls_priority_set_direct(FSession, KPriority, nullptr);
  // This helper gives no GnuTLS code to turn into text, so the message is fixed.
  if (rv == 0 && ngtcp2_crypto_gnutls_configure_client_session(FSession) != 0) {
    AError = "QUIC TLS set-up failed";
    return NC_E_TLS;
  }
  if (rv == 0) rv = gnutls_credentials_set(FSession, GNUTLS_CRD_CERTIFICATE, FCredentials);
  if (rv == 0) {
    gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(NC_ALPN)),
                        unsigned(strlen(NC_ALPN))};
    rv = gnutls_alpn_set_protocols(FSession, &alpn, 1, GNUTLS_ALPN_MANDATORY);
  }
  if (rv == 0 && !IsIpLiteral(AHost)) {
    rv = gnutls_server_name_set(FSession, GNUTLS_NAME_DNS, AHost, strlen(AHost));
  }
  if (rv != 0) {
    AError = gnutls_strerror(rv);
    return NC_E_TLS;
  }
  // Set only after every step has succeeded, because Verify depends on this pointer to find the
  // object.
  gnutls_session_set_ptr(FSession, &FRef);
  gnutls_session_set_verify_function(FSession, &TQuicTlsClient::Verify);
  return NC_OK;
}

// With no certificates the judge is never asked, and the server is refused. FRefused records the
// outcome so Refused() can tell a refusal apart from other handshake failures.
int TQuicTlsClient::Verify(gnutls_session_int* ASession) {
  auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(ASession));
  auto* self = static_cast<TQuicTlsClient*>(ref->user_data);
  unsigned count = 0;
  const gnutls_datum_t* certs = gnutls_certificate_get_peers(ASession, &count);
  bool accepted = false;
  if (certs && count > 0) {
    std::vector<TCertView> chain(count);
    for (unsigned i = 0; i < count; ++i) chain[i] = {certs[i].data, certs[i].size};
    accepted = self->FJudge.JudgeChain(chain.data(), count);
  }
  self->FRefused = !accepted;
  return accepted ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
}

}  // namespace kvx::quic
