// TLS 1.3 handshakes per second on loopback against an in-process OpenSSL server presenting the
// test PKI's host leaf and intermediate: through our layer with an empty validated-certificate
// cache (chain check every time), through our layer with the certificate cached (no chain
// check), and a plain OpenSSL client verifying the same chain against the same root with the host
// name set. One handshake per iteration (connect, handshake, close_notify, close). Each case warms
// up, runs five times, and the medians are compared: hit/plain should be at most 1.0 (the
// client's CPU time is printed too: on a loaded machine it is the steadier figure).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "KVXBenchLoopback.h"
#include "KVXBenchMedians.h"
#include "KVXTestPKI.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"

namespace kvx {
namespace {

// Accepts one connection at a time until stopped.
class TTlsServer {
 public:
  TTlsServer() {
    const auto& pki = test::TestPKI();
    FContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(FContext, TLS1_3_VERSION);
    SSL_CTX_set_num_tickets(FContext, 0);
    if (SSL_CTX_use_certificate_chain_file(FContext, pki.Host.Chain.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(FContext, pki.Host.Key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("server certificate");
    FListener = bench::ListenOnLoopback(Port);
    FThread = std::thread([this] { Run(); });
  }
  ~TTlsServer() {
    FStop = true;
    ::shutdown(FListener, SHUT_RDWR);
    ::close(FListener);
    FThread.join();
    SSL_CTX_free(FContext);
  }
  uint16_t Port = 0;

 private:
  void Run() {
    while (!FStop) {
      const int fd = ::accept(FListener, nullptr, nullptr);
      if (fd < 0) return;
      SSL* ssl = SSL_new(FContext);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        char byte;
        SSL_read(ssl, &byte, 1);  // until the client's close_notify
      }
      SSL_free(ssl);
      ::close(fd);
    }
  }
  SSL_CTX* FContext = nullptr;
  int FListener = -1;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

TTlsServer& Server() {
  static TTlsServer server;
  return server;
}

int Connect() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(Server().Port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("connect");
  return fd;
}

void Finish(SSL* ssl, int fd) {
  SSL_shutdown(ssl);
  SSL_free(ssl);
  ::close(fd);
}

void LayerHandshakes(benchmark::State& state, bool AClearCache) {
  SetTrustedRootsFile(test::TestPKI().RootCert);
  TKVXClientSecureLayer layer;
  for (auto _ : state) {
    if (AClearCache) GetValidatedCertCache()->Clear();
    const int fd = Connect();
    SSL* ssl = SSL_new(layer.GetContext());
    layer.PrepareConnection(ssl, fd, test::TKVXTestPKI::HostName);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) state.SkipWithError("handshake refused");
    Finish(ssl, fd);
  }
  state.counters["handshakes/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LayerCacheMiss(benchmark::State& state) { LayerHandshakes(state, true); }
void BM_LayerCacheHit(benchmark::State& state) { LayerHandshakes(state, false); }

void BM_PlainOpenSSL(benchmark::State& state) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
  SSL_CTX_load_verify_locations(ctx, test::TestPKI().RootCert.c_str(), nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  for (auto _ : state) {
    const int fd = Connect();
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SSL* ssl = SSL_new(ctx);
    SSL_set_tlsext_host_name(ssl, test::TKVXTestPKI::HostName);
    SSL_set1_host(ssl, test::TKVXTestPKI::HostName);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) state.SkipWithError("handshake refused");
    Finish(ssl, fd);
  }
  SSL_CTX_free(ctx);
  state.counters["handshakes/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

#define KVX_HANDSHAKE_BENCH(fn)       \
  BENCHMARK(fn)                       \
      ->Unit(benchmark::kMicrosecond) \
      ->MinWarmUpTime(0.2)            \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)
KVX_HANDSHAKE_BENCH(BM_LayerCacheMiss);
KVX_HANDSHAKE_BENCH(BM_LayerCacheHit);
KVX_HANDSHAKE_BENCH(BM_PlainOpenSSL);

}  // namespace
}  // namespace kvx

int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](kvx::bench::TMedianReporter& reporter) {
    const double miss = reporter.Times["BM_LayerCacheMiss"],
                 hit = reporter.Times["BM_LayerCacheHit"],
                 plain = reporter.Times["BM_PlainOpenSSL"];
    const double hitCpu = reporter.CpuTimes["BM_LayerCacheHit"],
                 plainCpu = reporter.CpuTimes["BM_PlainOpenSSL"];
    if (miss > 0 && hit > 0 && plain > 0)
      std::printf(
          "TLS 1.3 loopback handshake: layer miss %.0f us, layer hit %.0f us, plain OpenSSL %.0f "
          "us; "
          "ratio hit/plain = %.2f (goal <= 1.00), miss/plain = %.2f; client CPU hit/plain = %.2f\n",
          miss, hit, plain, hit / plain, miss / plain, plainCpu > 0 ? hitCpu / plainCpu : 0.0);
  });
}
