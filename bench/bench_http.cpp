// A 16 MiB response body on loopback, fetched by the proxy manager's Get (plain HTTP and TLS
// 1.3) beside a raw Boost.Asio read of the same bytes from the same kind of in-process server
// (request written, then exactly the known head and body read into one buffer), plain and over
// TLS (one client context made once, the peer verified against the same root). Each iteration
// is one request on a new connection (a new manager for Get); both keep one buffer for their
// bodies across the run. Each case warms up, runs five times, and the medians are compared:
// Get/raw throughput should be at least 0.7 on plain HTTP and over TLS.

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "KVXBenchAnswerServer.h"
#include "KVXBenchMedians.h"
#include "KVXTestPKI.h"
#include "comm/proxy/KVXProxyManager.h"
#include "comm/tls/KVXClientSecureLayer.h"

namespace kvx {
namespace {

constexpr size_t KBodySize = 16 << 20;

const std::string& Body() {
  static const std::string body = [] {
    std::string s(KBodySize, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = char(i % 251);
    return s;
  }();
  return body;
}

const std::string& Head() {
  static const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(KBodySize) +
      "\r\nConnection: close\r\n\r\n";
  return head;
}

// Answers every connection's request with the head and body, plain or TLS, one at a time.
class TBodyServer : public bench::TBenchAnswerServer {
 public:
  explicit TBodyServer(bool ATls) : TBenchAnswerServer(ATls, Head() + Body()) {}
};

void Report(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(KBodySize));
}

void GetBodies(benchmark::State& state, bool ATls) {
  SetTrustedRootsFile(test::TestPKI().RootCert);
  static TBodyServer plainServer(false), tlsServer(true);
  const std::string url = std::string(ATls ? "https" : "http") +
                          "://127.0.0.1:" + std::to_string((ATls ? tlsServer : plainServer).Port) +
                          "/big";
  // One content string for the run, as the raw read has one buffer: fresh memory for every body
  // would measure the system's page faults (a new 16 MiB buffer costs ~0.2 s of them on some
  // virtual machines), not the client.
  std::string content;
  for (auto _ : state) {
    auto manager = MakeKVX<TKVXProxyManager>();
    content.clear();
    manager->Get(url, content);
    if (content.size() != KBodySize) state.SkipWithError("short body");
  }
  Report(state);
}

void BM_GetPlain(benchmark::State& state) { GetBodies(state, false); }
void BM_GetTLS(benchmark::State& state) { GetBodies(state, true); }

void BM_RawAsioRead(benchmark::State& state) {
  static TBodyServer server(false);  // a server of its own, as each Get case has
  namespace asio = boost::asio;
  asio::io_context io;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.Port);
  std::string buffer(Head().size() + KBodySize, '\0');
  const std::string request = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (auto _ : state) {
    asio::ip::tcp::socket socket(io);
    socket.connect(endpoint);
    asio::write(socket, asio::buffer(request));
    asio::read(socket, asio::buffer(buffer.data(), buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  Report(state);
}

void BM_RawAsioTLSRead(benchmark::State& state) {
  static TBodyServer server(true);
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.load_verify_file(test::TestPKI().RootCert);
  context.set_verify_mode(asio::ssl::verify_peer);
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_3_VERSION);
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.Port);
  std::string buffer(Head().size() + KBodySize, '\0');
  const std::string request = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (auto _ : state) {
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
    stream.next_layer().connect(endpoint);
    // As the client's TLS layer does: without it the request waits behind the handshake's last
    // write for the server's delayed acknowledgement.
    stream.next_layer().set_option(asio::ip::tcp::no_delay(true));
    stream.handshake(asio::ssl::stream_base::client);
    asio::write(stream, asio::buffer(request));
    asio::read(stream, asio::buffer(buffer.data(), buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  Report(state);
}

#define KVX_BODY_BENCH(fn)            \
  BENCHMARK(fn)                       \
      ->Unit(benchmark::kMillisecond) \
      ->MinWarmUpTime(0.3)            \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)
KVX_BODY_BENCH(BM_GetPlain);
KVX_BODY_BENCH(BM_GetTLS);
KVX_BODY_BENCH(BM_RawAsioRead);
KVX_BODY_BENCH(BM_RawAsioTLSRead);
#undef KVX_BODY_BENCH

}  // namespace
}  // namespace kvx

int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](kvx::bench::TMedianReporter& reporter) {
    const double plain = reporter.Times["BM_GetPlain"], tls = reporter.Times["BM_GetTLS"],
                 raw = reporter.Times["BM_RawAsioRead"],
                 rawTls = reporter.Times["BM_RawAsioTLSRead"];
    const double plainCpu = reporter.CpuTimes["BM_GetPlain"],
                 rawCpu = reporter.CpuTimes["BM_RawAsioRead"];
    if (plain > 0 && tls > 0 && raw > 0 && rawTls > 0)
      std::printf(
          "16 MiB body on loopback: Get plain %.1f ms, raw Asio read %.1f ms; Get TLS %.1f ms, "
          "raw Asio TLS read %.1f ms; throughput Get/raw plain = %.2f (goal >= 0.70), TLS = "
          "%.2f (goal >= 0.70); client CPU Get/raw plain = %.2f\n",
          plain, raw, tls, rawTls, raw / plain, rawTls / tls,
          plainCpu > 0 ? rawCpu / plainCpu : 0.0);
  });
}
