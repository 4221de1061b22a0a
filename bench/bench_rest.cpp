// A small JSON GET through the REST engine (URL, headers, bearer decision, exchange, reading into
// the token object, outcome) beside a bare Boost.Beast GET of the same answer from the same
// in-process server, plain HTTP and TLS 1.3 (the bare client verifies the chain and the address
// too). Every iteration is one request on a new connection; the server sends no session tickets,
// so neither side resumes. Each case warms up, runs five times, and the medians are compared:
// engine/bare should be at most 1.5 on plain HTTP and 1.2 over TLS.

#include <openssl/ssl.h>

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <cstdio>
#include <string>

#include "KVXBenchAnswerServer.h"
#include "KVXBenchMedians.h"
#include "KVXTestPKI.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "rest/REST.VCC.Impl.h"
#include "rest/engine/KVXRESTEngineImpl.h"

namespace kvx {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

const std::string& Answer() {
  static const std::string answer = [] {
    const std::string body =
        R"({"sessionTokenExpiryDelay":900000,"refreshToken":"refresh-7f3a",)"
        R"("rememberMeToken":"remember-91c2","sessionToken":"jwt:eyJhbGciOiJIUzI1NiJ9.c2Vz",)"
        R"("refreshTokenExpiryDelay":86400000})";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }();
  return answer;
}

bench::TBenchAnswerServer& Server(bool ATls) {
  static bench::TBenchAnswerServer plain(false, Answer()), tls(true, Answer());
  return ATls ? tls : plain;
}

void EngineGet(benchmark::State& state, bool ATls) {
  SetTrustedRootsFile(test::TestPKI().RootCert);
  auto svc = MakeKVX<TKVXJX2RequestInfos>();
  svc->SetBaseURI(std::string(ATls ? "https" : "http") +
                  "://127.0.0.1:" + std::to_string(Server(ATls).Port) + "/duva/services/json");
  const TKVXPtr<IKVXJX2RequestInfos> service(svc);
  for (auto _ : state) {
    auto result = TRestEngine::ExecuteRequest<TUserToken>(
        "GET", "/users/me", nullptr, service, nullptr, "application/json", nullptr, nullptr);
    if (result->GetInfos()->GetSuccess() != TValue(true) || result->GetsessionToken().IsEmpty())
      state.SkipWithError(result->GetInfos()->GetStatusText().ToString().c_str());
  }
}

template <class TStream>
void BeastExchange(TStream& AStream, benchmark::State& state) {
  http::request<http::empty_body> request{http::verb::get, "/duva/services/json/users/me", 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::accept, "application/json");
  http::write(AStream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(AStream, buffer, response);
  if (response.result_int() != 200 || response.body().empty()) state.SkipWithError("bare GET");
  benchmark::DoNotOptimize(response.body().data());
}

void BeastGet(benchmark::State& state, bool ATls) {
  asio::io_context io;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), Server(ATls).Port);
  asio::ssl::context context(asio::ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_3_VERSION);
  context.load_verify_file(test::TestPKI().RootCert);
  context.set_verify_mode(asio::ssl::verify_peer);
  context.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
  for (auto _ : state) {
    if (ATls) {
      beast::ssl_stream<beast::tcp_stream> stream(io, context);
      beast::get_lowest_layer(stream).connect(endpoint);
      // As the client's TLS layer does: without it the request waits behind the handshake's last
      // write for the server's delayed acknowledgement.
      beast::get_lowest_layer(stream).socket().set_option(asio::ip::tcp::no_delay(true));
      stream.handshake(asio::ssl::stream_base::client);
      BeastExchange(stream, state);
    } else {
      beast::tcp_stream stream(io);
      stream.connect(endpoint);
      BeastExchange(stream, state);
    }
  }
}

void BM_EnginePlain(benchmark::State& state) { EngineGet(state, false); }
void BM_BeastPlain(benchmark::State& state) { BeastGet(state, false); }
void BM_EngineTLS(benchmark::State& state) { EngineGet(state, true); }
void BM_BeastTLS(benchmark::State& state) { BeastGet(state, true); }

#define KVX_REST_BENCH(fn)            \
  BENCHMARK(fn)                       \
      ->Unit(benchmark::kMicrosecond) \
      ->MinWarmUpTime(0.3)            \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)
KVX_REST_BENCH(BM_EnginePlain);
KVX_REST_BENCH(BM_BeastPlain);
KVX_REST_BENCH(BM_EngineTLS);
KVX_REST_BENCH(BM_BeastTLS);
#undef KVX_REST_BENCH

}  // namespace
}  // namespace kvx

int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](kvx::bench::TMedianReporter& reporter) {
    const double enginePlain = reporter.Times["BM_EnginePlain"],
                 beastPlain = reporter.Times["BM_BeastPlain"],
                 engineTls = reporter.Times["BM_EngineTLS"],
                 beastTls = reporter.Times["BM_BeastTLS"];
    if (enginePlain > 0 && beastPlain > 0 && engineTls > 0 && beastTls > 0)
      std::printf(
          "Small JSON GET, new connection each: engine plain %.1f us, bare Beast plain %.1f us, "
          "ratio %.2f (goal <= 1.50); engine TLS %.1f us, bare Beast TLS %.1f us, ratio %.2f "
          "(goal <= 1.20)\n",
          enginePlain, beastPlain, enginePlain / beastPlain, engineTls, beastTls,
          engineTls / beastTls);
  });
}
