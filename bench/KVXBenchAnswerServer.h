#pragma once
// An in-process HTTP server on 127.0.0.1 for benchmarks: each connection, one at a time, gets
// the same prepared answer once its request head has arrived, plain or over TLS 1.3 with the
// test PKI's loopback certificate; no session tickets, so clients never resume. The answer
// should say "Connection: close": the connection is closed after it.

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "KVXBenchLoopback.h"
#include "KVXTestPKI.h"

namespace kvx::bench {

class TBenchAnswerServer {
 public:
  TBenchAnswerServer(bool ATls, std::string AAnswer) : FAnswer(std::move(AAnswer)) {
    if (ATls) {
      const auto& pki = test::TestPKI();
      FContext = SSL_CTX_new(TLS_server_method());
      SSL_CTX_set_num_tickets(FContext, 0);
      if (SSL_CTX_use_certificate_chain_file(FContext, pki.Loopback.Chain.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(FContext, pki.Loopback.Key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("server certificate");
    }
    FListener = ListenOnLoopback(Port);
    FThread = std::thread([this] { Run(); });
  }
  ~TBenchAnswerServer() {
    ::shutdown(FListener, SHUT_RDWR);
    ::close(FListener);
    FThread.join();
    if (FContext) SSL_CTX_free(FContext);
  }
  TBenchAnswerServer(const TBenchAnswerServer&) = delete;
  TBenchAnswerServer& operator=(const TBenchAnswerServer&) = delete;

  uint16_t Port = 0;

 private:
  // Reads until the end of the request head; false when the client went away first.
  template <class F>
  static bool ReadHead(F&& ARead) {
    std::string head;
    char piece[2048];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int n = ARead(piece, int(sizeof piece));
      if (n <= 0) return false;
      head.append(piece, size_t(n));
    }
    return true;
  }
  void Run() {
    for (;;) {
      const int fd = ::accept(FListener, nullptr, nullptr);
      if (fd < 0) return;
      if (FContext) {
        SSL* ssl = SSL_new(FContext);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1 && ReadHead([ssl](char* b, int n) { return SSL_read(ssl, b, n); }))
          SSL_write(ssl, FAnswer.data(), int(FAnswer.size()));
        SSL_shutdown(ssl);
        SSL_free(ssl);
      } else if (ReadHead([fd](char* b, int n) { return int(::recv(fd, b, size_t(n), 0)); })) {
        for (size_t sent = 0; sent < FAnswer.size();) {
          const ssize_t n = ::send(fd, FAnswer.data() + sent, FAnswer.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += size_t(n);
        }
      }
      ::close(fd);
    }
  }

  const std::string FAnswer;
  SSL_CTX* FContext = nullptr;
  int FListener = -1;
  std::thread FThread;
};

}  // namespace kvx::bench
