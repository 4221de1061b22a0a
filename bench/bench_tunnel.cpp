// HTTP/1.x tunnel throughput against a plain TCP writer, both to an in-process sink on loopback.
// Method: one connection each, set up once (the tunnel's GET and paired POSTs included); each
// iteration sends 64 messages of 1 KiB or 64 KiB: through the tunnel manager's Send (chunk
// framing over the streaming POST, TLS off), or as 4-byte length and payload written straight
// to a TCP socket, as a TCP client does. The sink reads and drops everything. A warm-up run
// precedes the measured ones; each case runs five times by itself and its median is reported,
// then the ratio tunnel/TCP throughput per size (goal >= 0.3).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "KVXBenchLoopback.h"
#include "KVXBenchMedians.h"
#include "comm/network/tunnel/KVXHTTPTunnelClient.h"

using namespace kvx;

namespace {

constexpr int cMessages = 64;

// Answers the tunnel's requests (the GET with an endless empty body, the empty POST with 200,
// the streaming POST not at all) and drops every byte after them; a plain TCP peer gets no
// answer at all.
class TSink {
 public:
  TSink() : FListener(bench::ListenOnLoopback(FPort)) {
    FThread = std::thread([this] { Accept(); });
  }
  ~TSink() {
    ::shutdown(FListener, SHUT_RDWR);
    ::close(FListener);
    FThread.join();
    for (std::thread& t : FConnections) t.join();
  }
  uint16_t Port() const { return FPort; }

 private:
  void Accept() {
    for (;;) {
      const int fd = ::accept(FListener, nullptr, nullptr);
      if (fd < 0) return;
      FConnections.emplace_back([fd] { Serve(fd); });
    }
  }
  static void Serve(int AFd) {
    std::string head;
    std::vector<char> buffer(1 << 16);
    bool streaming = false;
    for (;;) {
      const ssize_t n = ::recv(AFd, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      if (streaming) continue;
      head.append(buffer.data(), size_t(n));
      size_t end;
      while (!streaming && (end = head.find("\r\n\r\n")) != std::string::npos) {
        const std::string request = head.substr(0, end);
        head.erase(0, end + 4);
        if (request.rfind("GET ", 0) == 0) {
          const char answer[] = "HTTP/1.1 200 OK\r\n\r\n";
          (void)!::send(AFd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        } else if (request.rfind("POST ", 0) == 0 &&
                   request.find("Content-Length: 0\r") != std::string::npos) {
          const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
          (void)!::send(AFd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        } else {
          streaming = true;  // the streaming POST, or a plain TCP client
        }
      }
      if (!streaming && head.size() > 4 && head[0] != 'G' && head[0] != 'P') streaming = true;
    }
    ::close(AFd);
  }

  uint16_t FPort = 0;
  int FListener;
  std::thread FThread;
  std::vector<std::thread> FConnections;
};

TSink& Sink() {
  static TSink sink;
  return sink;
}

void Tunnel(benchmark::State& AState, size_t ASize) {
  auto tunnel = NewIdThread<TKVXHTTPTunnelClientMgr>(false, nullptr);
  tunnel->SetSecurity(false, "");
  TKVXServer server;
  server.SetAddress("127.0.0.1");
  server.SetTCPPort(Sink().Port());
  if (!tunnel->Connect("bench", server, "Linux", "m")) {
    AState.SkipWithError("tunnel did not connect");
    return;
  }
  const TKVXBytes message(ASize, 0x5A);
  for (auto _ : AState)
    for (int i = 0; i < cMessages; ++i) tunnel->Send(message);
  AState.SetBytesProcessed(AState.iterations() * cMessages * ASize);
  tunnel->Disconnect();
}

void TCP(benchmark::State& AState, size_t ASize) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(Sink().Port());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    AState.SkipWithError("connect");
    return;
  }
  // A binary first byte, so the sink takes it for a plain TCP client.
  std::vector<char> frame(4 + ASize, 0x5A);
  const uint32_t length = uint32_t(ASize);
  std::memcpy(frame.data(), &length, 4);
  for (auto _ : AState)
    for (int i = 0; i < cMessages; ++i) {
      size_t off = 0;
      while (off < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += size_t(n);
      }
    }
  AState.SetBytesProcessed(AState.iterations() * cMessages * ASize);
  ::close(fd);
}

}  // namespace

void BM_Tunnel1K(benchmark::State& AState) { Tunnel(AState, 1024); }
void BM_Tunnel64K(benchmark::State& AState) { Tunnel(AState, 65536); }
void BM_TCP1K(benchmark::State& AState) { TCP(AState, 1024); }
void BM_TCP64K(benchmark::State& AState) { TCP(AState, 65536); }

#define KVX_TUNNEL_BENCH(fn) \
  BENCHMARK(fn)->UseRealTime()->MinWarmUpTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true)
KVX_TUNNEL_BENCH(BM_Tunnel1K);
KVX_TUNNEL_BENCH(BM_TCP1K);
KVX_TUNNEL_BENCH(BM_Tunnel64K);
KVX_TUNNEL_BENCH(BM_TCP64K);
#undef KVX_TUNNEL_BENCH

int main(int argc, char** argv) {
  return bench::RunWithMedians(argc, argv, [](bench::TMedianReporter& AReporter) {
    std::printf("\n%-28s %12s %12s %8s   (goal >= 0.3)\n", "median", "MB/s", "TCP MB/s", "ratio");
    bench::PrintThroughputRatio(AReporter, "BM_Tunnel1K", "BM_TCP1K");
    bench::PrintThroughputRatio(AReporter, "BM_Tunnel64K", "BM_TCP64K");
  });
}
