// Connect-to-authenticated time of the client communicator per layer, beside a raw TCP connect
// plus one echo, all on loopback in the same run.
// Method: the meeting server's side runs once per layer for the whole run. TCP: the in-process
// C++ peer of KVXBenchMeetingPeer.h (TCP frames); QUIC: the QUIC test server in relay mode in
// front of the same peer's loopback framing; the tunnel: the tests' fake meeting server (Python)
// with its tunnel adapter (TLS off), whose event lines are read between joins, untimed. The
// C++ peer answers in microseconds, so the TCP and QUIC figures are the client's (the QUIC one
// also holds the test server's half of the handshake). An iteration builds a new communicator,
// calls Connect and runs the main loop until OnConnected (session-id packet, AuthenticateUser,
// AuthenticateSuccess), then finalizes it; the raw case connects a TCP socket to an in-process
// echo thread, sends 4 bytes and reads them back. Each case warms up; medians of 5 repetitions
// are reported (set on each case, so a bare run prints them), then each layer's median in ms, its
// goal and its ratio to the raw case. The tunnel's goal cannot be met: its streaming POST waits
// 250 ms for an answer by protocol (an answer within that time is a refusal).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "KVXBenchLoopback.h"
#include "KVXBenchMedians.h"
#include "KVXBenchMeetingPeer.h"
#include "KVXCommunicatorTestSupport.h"
#include "KVXQuicMeetingRelay.h"
#include "KVXTestChild.h"
#include "KVXTestPKI.h"
#include "comm/network/KVXNetworkClientFactoryImpl.h"
#include "comm/network/quic/KVXQuicNetworkClient.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "foundation/reports/KVXUtilsHooks.h"

using namespace kvx;

namespace {

constexpr const char* CMeetingID = "0123456789abcdef@meet.example";

class TPeers {
 public:
  TPeers() {
    const std::string peers = std::string(KVX_TEST_SOURCE_DIR) + "/peers/";
    Tunnel.StartPeer({"/usr/bin/python3", "-B", peers + "fake_meeting_server.py", "--adapter",
                      "tunnel", "--meeting-id", CMeetingID, "--session-id", "42"});
    Relay = std::make_unique<test::TQuicMeetingRelay>(
        test::TestPKI().Loopback.Chain, test::TestPKI().Loopback.Key, Loopback.Port());
  }
  bench::TBenchMeetingPeer Tcp{bench::TBenchMeetingPeer::EFraming::TcpFrames, CMeetingID, 42};
  bench::TBenchMeetingPeer Loopback{bench::TBenchMeetingPeer::EFraming::Loopback, CMeetingID, 42};
  test::TTestPeer Tunnel;
  std::unique_ptr<test::TQuicMeetingRelay> Relay;
};

TPeers& Peers() {
  static TPeers peers;
  return peers;
}

// APeer's event lines are read between joins (outside the timing): a full pipe would stop it.
void Join(benchmark::State& AState, TKVXNetworkLayer ALayer, int APort,
          test::TTestPeer* APeer = nullptr) {
  test::TCommunicatorFixture fixture;
  TKVXServer server;
  server.SetAddress("127.0.0.1");
  server.SetTCPPort(APort);
  server.SetLogin("bench@example.com");
  server.SetPassword("bench-password");
  int n = 0;
  for (auto _ : AState) {
    fixture.Events.clear();
    auto c = fixture.NewCommunicator(ALayer);
    // A nickname per join: the tunnel pairs its requests by user.
    c->Connect("Bench " + std::to_string(++n), server, false, CMeetingID);
    if (!fixture.WaitEvents(1, std::chrono::seconds(10)) || fixture.Events[0] != "Connected") {
      static std::string why;
      why = "the join did not complete: " + (fixture.Events.empty() ? "-" : fixture.Events[0]);
      AState.SkipWithError(why.c_str());
      break;
    }
    c->Finalize();
    fixture.Communicators.clear();
    AState.PauseTiming();
    while (APeer && APeer->ReadLine(std::chrono::milliseconds(20))) {
    }
    AState.ResumeTiming();
  }
}

// A TCP echo of 4 bytes per connection, on its own thread.
class TEchoServer {
 public:
  TEchoServer() : FListen(bench::ListenOnLoopback(FPort)) {
    FThread = std::thread([this] {
      for (;;) {
        const int fd = ::accept(FListen, nullptr, nullptr);
        if (fd < 0) return;
        char buffer[4];
        size_t got = 0;
        while (got < 4) {
          const ssize_t r = ::recv(fd, buffer + got, 4 - got, 0);
          if (r <= 0) break;
          got += size_t(r);
        }
        if (got == 4) (void)!::send(fd, buffer, 4, MSG_NOSIGNAL);
        ::close(fd);
      }
    });
  }
  ~TEchoServer() {
    ::shutdown(FListen, SHUT_RDWR);
    FThread.join();
    ::close(FListen);
  }
  uint16_t Port() const { return FPort; }

 private:
  uint16_t FPort = 0;
  int FListen;
  std::thread FThread;
};

void BM_RawTcpConnectEcho(benchmark::State& AState) {
  static TEchoServer echo;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(echo.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (auto _ : AState) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buffer[4] = {'p', 'i', 'n', 'g'};
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
              ::send(fd, buffer, 4, MSG_NOSIGNAL) == 4;
    size_t got = 0;
    while (ok && got < 4) {
      const ssize_t r = ::recv(fd, buffer + got, 4 - got, 0);
      ok = r > 0;
      got += ok ? size_t(r) : 0;
    }
    ::close(fd);
    if (!ok) {
      AState.SkipWithError("echo failed");
      break;
    }
  }
}

void BM_JoinTCP(benchmark::State& AState) {
  Join(AState, TKVXNetworkLayer::nlTCP, Peers().Tcp.Port());
}
void BM_JoinQuic(benchmark::State& AState) {
  Join(AState, TKVXNetworkLayer::nlQuic, Peers().Relay->Port());
}
void BM_JoinTunnel(benchmark::State& AState) {
  Join(AState, TKVXNetworkLayer::nlHTTP1, Peers().Tunnel.Port(), &Peers().Tunnel);
}

BENCHMARK(BM_RawTcpConnectEcho)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JoinTCP)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JoinQuic)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JoinTunnel)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  SetGlobalUtilsLog(MakeKVX<TKVXUtilsLogHook>());  // the do-nothing hook: no lines on the console
  RegisterNetworkClientCreators();
  RegisterQuicNetworkClient({});
  SetTrustedRootsFile(test::TestPKI().RootCert);
  return bench::RunWithMedians(argc, argv, [](bench::TMedianReporter& AReporter) {
    const double raw = AReporter.Times["BM_RawTcpConnectEcho"];
    std::printf("\n%-16s %10s %10s %8s\n", "median", "ms", "goal ms", "x raw");
    const std::pair<const char*, double> cases[] = {
        {"BM_JoinTCP", 5}, {"BM_JoinQuic", 15}, {"BM_JoinTunnel", 100}};
    std::printf("%-16s %10.3f %10s %8s\n", "raw TCP + echo", raw, "-", "1");
    for (const auto& [name, goal] : cases) {
      const double ms = AReporter.Times[name];
      if (ms > 0 && raw > 0)
        std::printf("%-16s %10.3f %10.0f %8.1f\n", name + 3, ms, goal, ms / raw);
    }
  });
}
