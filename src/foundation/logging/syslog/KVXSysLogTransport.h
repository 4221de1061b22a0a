#pragma once
// The socket of one syslog sink: a UDP socket, a TCP connection or TLS over TCP with the
// server's chain and name verified. Used by the sink's own thread only.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/socket.h>

#include "foundation/logging/syslog/KVXSysLog.h"
#include "foundation/reports/KVXException.h"

struct addrinfo;
struct ssl_st;
struct ssl_ctx_st;

namespace kvx {

KVX_DECLARE_EXCEPTION(EKVXSysLogError, EKVXException);

// How the sinks resolve a server's name: getaddrinfo's signature, the result freed with
// freeaddrinfo. Tests put in a resolver that answers on the machine, so that no query leaves it.
using TKVXSysLogResolver = int (*)(const char* AHost, const char* APort, const addrinfo* AHints,
                                   addrinfo** AResult);
// Returns the resolver it replaces; nullptr restores getaddrinfo.
TKVXSysLogResolver SetSysLogResolverForTests(TKVXSysLogResolver AResolver);

class TKVXSysLogTransport {
 public:
  TKVXSysLogTransport(KVXSysLogProtocol AProtocol, std::string AHost, uint16_t APort,
                      const TKVXSysLogOptions& AOptions);
  ~TKVXSysLogTransport();
  TKVXSysLogTransport(const TKVXSysLogTransport&) = delete;
  TKVXSysLogTransport& operator=(const TKVXSysLogTransport&) = delete;

  // Resolves (UDP) or connects and, for TLS, completes a verified handshake; raises on failure.
  void Connect();
  // False once the server closed a stream or nothing was connected.
  bool Connected();
  // One datagram (UDP) or the bytes as they are (TCP, TLS); raises on failure.
  void Send(std::string_view AData);
  void Close();

 private:
  void WaitFd(bool AWrite, std::chrono::steady_clock::time_point ADeadline);

  KVXSysLogProtocol FProtocol;
  std::string FHost;
  uint16_t FPort;
  TKVXSysLogOptions FOptions;
  int FFd = -1;
  sockaddr_storage FAddr{};
  socklen_t FAddrLen = 0;
  ssl_ctx_st* FCtx = nullptr;
  ssl_st* FSsl = nullptr;
};

}  // namespace kvx
