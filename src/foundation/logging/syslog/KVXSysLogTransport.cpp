/*
 * Owns the socket of one syslog server and, for TLS, the OpenSSL context and session. Connect
 * resolves through the replaceable resolver, tries the addresses until one opens within
 * ConnectTimeout, and for TLS completes a handshake verified against the host's name or IP. Send
 * writes one datagram or loops until the stream takes every byte. Connected drains whatever the
 * server sent, in order to notice a closed stream. Close frees the session and the socket, but
 * keeps the context for the next Connect.
 */
#include "foundation/logging/syslog/KVXSysLogTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace kvx {
namespace {

// Drains the whole OpenSSL error queue, joining entries with "; ", and falls back to a generic
// text when the queue is empty.
std::string SslErrorText() {
  std::string s;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!s.empty()) s += "; ";
    s += buf;
  }
  return s.empty() ? std::string("TLS failure") : s;
}

// Decides between IP and host name checks of the certificate.
bool IsIpAddress(const std::string& AHost) {
  in6_addr a6;
  in_addr a4;
  return inet_pton(AF_INET, AHost.c_str(), &a4) == 1 ||
         inet_pton(AF_INET6, AHost.c_str(), &a6) == 1;
}

// Atomic so that tests can swap the resolver while sinks resolve on their own threads.
std::atomic<TKVXSysLogResolver> GSysLogResolver{&::getaddrinfo};

}  // namespace

TKVXSysLogResolver SetSysLogResolverForTests(TKVXSysLogResolver AResolver) {
  return GSysLogResolver.exchange(AResolver ? AResolver : &::getaddrinfo);
}

TKVXSysLogTransport::TKVXSysLogTransport(KVXSysLogProtocol AProtocol, std::string AHost,
                                         uint16_t APort, const TKVXSysLogOptions& AOptions)
    : FProtocol(AProtocol), FHost(std::move(AHost)), FPort(APort), FOptions(AOptions) {}

TKVXSysLogTransport::~TKVXSysLogTransport() {
  Close();
  if (FCtx) SSL_CTX_free(FCtx);
}

void TKVXSysLogTransport::Close() {
  if (FSsl) {
    SSL_free(FSsl);  // no close_notify: the peer may already be gone
    FSsl = nullptr;
  }
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
}

// A deadline already passed fails without polling. EINTR returns normally, and the caller loops
// and tries again.
void TKVXSysLogTransport::WaitFd(bool AWrite, std::chrono::steady_clock::time_point ADeadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      ADeadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) throw EKVXSysLogError("Connection timed out");
  pollfd p{FFd, short(AWrite ? POLLOUT : POLLIN), 0};
  const int rc = ::poll(&p, 1, int(left.count()));
  if (rc == 0) throw EKVXSysLogError("Connection timed out");
  if (rc < 0 && errno != EINTR) throw EKVXSysLogError(std::strerror(errno));
}

// Close first, so each Connect starts from a fresh socket and session.
void TKVXSysLogTransport::Connect() {
  Close();
  const bool udp = FProtocol == KVXSysLogProtocol::UDP;
  addrinfo hints{};
  hints.ai_socktype = udp ? SOCK_DGRAM : SOCK_STREAM;
  addrinfo* res = nullptr;
  const std::string port = std::to_string(FPort);
  if (int rc = GSysLogResolver.load()(FHost.c_str(), port.c_str(), &hints, &res); rc != 0)
    throw EKVXSysLogError(gai_strerror(rc));
  // Frees the resolver result on every exit, throws included.
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(res, ::freeaddrinfo);

  // One deadline covers every address tried and the TLS handshake.
  const auto deadline = std::chrono::steady_clock::now() + FOptions.ConnectTimeout;
  std::string lastError = "no address";
  // Addresses are tried in resolver order, and the first one that works ends the loop. If socket
  // creation fails for all of them, the error stays "no address".
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    FFd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (FFd < 0) continue;
    if (udp) {
      // Unconnected, so that a closed port's ICMP answer never fails a later send.
      const int on = 1;
      ::setsockopt(FFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
      // UDP takes the first address that yields a socket and keeps it for sendto.
      std::memcpy(&FAddr, ai->ai_addr, ai->ai_addrlen);
      FAddrLen = ai->ai_addrlen;
      break;
    }
    int rc = ::connect(FFd, ai->ai_addr, ai->ai_addrlen);
    // A non-blocking connect reports EINPROGRESS. After the socket turns writable, SO_ERROR holds
    // the outcome, and copying it into errno lets strerror below name it.
    if (rc != 0 && errno == EINPROGRESS) {
      try {
        WaitFd(true, deadline);
      } catch (const EKVXSysLogError& e) {
        lastError = e.what();
        Close();
        continue;
      }
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(FFd, SOL_SOCKET, SO_ERROR, &err, &len);
      rc = err == 0 ? 0 : -1;
      errno = err;
    }
    if (rc == 0) break;
    lastError = std::strerror(errno);
    Close();
  }
  if (FFd < 0) throw EKVXSysLogError(lastError);
  if (FProtocol != KVXSysLogProtocol::SSLOverTCP) return;

  // The context is made once and reused on reconnects. It is freed when the trust store fails to
  // load, so the next Connect tries again.
  if (!FCtx) {
    FCtx = SSL_CTX_new(TLS_client_method());
    if (!FCtx) throw EKVXSysLogError(SslErrorText());
    SSL_CTX_set_min_proto_version(FCtx, TLS1_2_VERSION);
    const int ok = FOptions.CAFile.empty()
                       ? SSL_CTX_set_default_verify_paths(FCtx)
                       : SSL_CTX_load_verify_locations(FCtx, FOptions.CAFile.c_str(), nullptr);
    if (ok != 1) {
      const std::string err = SslErrorText();
      SSL_CTX_free(FCtx);
      FCtx = nullptr;
      throw EKVXSysLogError("Cannot load the trusted certificates: " + err);
    }
    // Without a trusted chain the handshake fails; the depth limit caps the chain length.
    SSL_CTX_set_verify(FCtx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_verify_depth(FCtx, 7);
  }
  FSsl = SSL_new(FCtx);
  if (!FSsl) throw EKVXSysLogError(SslErrorText());
  SSL_set_fd(FSsl, FFd);
  X509_VERIFY_PARAM* param = SSL_get0_param(FSsl);
  // An IP literal is checked against the certificate's IP entries; a name gets a hostname check
  // without partial wildcards, plus SNI.
  if (IsIpAddress(FHost)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, FHost.c_str());
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, FHost.c_str(), 0);
    SSL_set_tlsext_host_name(FSsl, FHost.c_str());
  }
  // The socket is non-blocking, so the handshake repeats after waiting for the direction OpenSSL
  // asks for.
  for (;;) {
    ERR_clear_error();
    const int rc = SSL_connect(FSsl);
    if (rc == 1) break;
    const int err = SSL_get_error(FSsl, rc);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      try {
        WaitFd(err == SSL_ERROR_WANT_WRITE, deadline);
      } catch (...) {
        Close();
        throw;
      }
      continue;
    }
    // A failed verification is reported as an untrusted certificate; any other failure is reported
    // with the OpenSSL error text.
    const long verify = SSL_get_verify_result(FSsl);
    std::string text = verify != X509_V_OK ? std::string("Certificate not trusted: ") +
                                                 X509_verify_cert_error_string(verify)
                                           : SslErrorText();
    Close();
    throw EKVXSysLogError(text);
  }
}

// Drains data until the read would block, which means still open. End of stream or an error closes
// the socket and reports false.
bool TKVXSysLogTransport::Connected() {
  if (FFd < 0) return false;
  if (FProtocol == KVXSysLogProtocol::UDP) return true;
  // A syslog server sends nothing of its own: readable means closed (or TLS housekeeping).
  char scratch[512];
  for (;;) {
    if (FSsl) {
      ERR_clear_error();
      const int n = SSL_read(FSsl, scratch, sizeof scratch);
      if (n > 0) continue;
      const int err = SSL_get_error(FSsl, n);
      if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return true;
    } else {
      const ssize_t n = ::recv(FFd, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    }
    Close();
    return false;
  }
}

// Each Send gets ConnectTimeout as its own deadline. For UDP, a full send buffer (EAGAIN) drops
// the datagram without raising.
void TKVXSysLogTransport::Send(std::string_view AData) {
  if (FFd < 0) throw EKVXSysLogError("Not connected");
  const auto deadline = std::chrono::steady_clock::now() + FOptions.ConnectTimeout;
  if (FProtocol == KVXSysLogProtocol::UDP) {
    if (::sendto(FFd, AData.data(), AData.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&FAddr), FAddrLen) < 0 &&
        errno != EAGAIN)
      throw EKVXSysLogError(std::strerror(errno));
    return;
  }
  // Partial writes are normal; the loop advances AData until it is empty, and waits whenever the
  // socket is not ready.
  while (!AData.empty()) {
    if (FSsl) {
      ERR_clear_error();
      const int n = SSL_write(FSsl, AData.data(), int(AData.size()));
      if (n > 0) {
        AData.remove_prefix(size_t(n));
        continue;
      }
      const int err = SSL_get_error(FSsl, n);
      if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
        WaitFd(err == SSL_ERROR_WANT_WRITE, deadline);
        continue;
      }
      throw EKVXSysLogError(SslErrorText());
    }
    const ssize_t n = ::send(FFd, AData.data(), AData.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      AData.remove_prefix(size_t(n));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      WaitFd(true, deadline);
    } else if (errno != EINTR) {
      throw EKVXSysLogError(std::strerror(errno));
    }
  }
}

}  // namespace kvx
