// Loopback throughput of the QUIC library beside what else moves the same bytes here.
// Method: one connection to the in-process test server in its counting mode stays up for the
// whole run. A reliable iteration sends 32 MiB as 1 KiB or 64 KiB messages on one channel and
// ends when the server has read them all; an unreliable one sends 20000 messages of 1000 bytes
// (waiting for queue room instead of dropping), then a reliable marker, and counts what the
// server got by the time the marker arrives (items = delivered messages). Beside them, in the
// same run: raw loopback TCP writing the same messages (one write each) to a reading thread, and
// ngtcp2's own example programs (Debian's ngtcp2-client fetching a 32 MiB file from
// ngtcp2-server over HTTP/3), timed per fetch minus the median of fetching a 1-byte file (start
// and handshake). Each case warms up, runs five times and reports the median; the ratios are
// printed at the end: QUIC 64 KiB against the examples (goal at least 0.8) and against TCP.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KVXBenchMedians.h"
#include "KVXQuicTestClient.h"
#include "KVXQuicTestServer.h"
#include "KVXTestPKI.h"
#include "varnel_quic.h"

extern char** environ;

namespace {

using namespace kvx::test;
using Clock = std::chrono::steady_clock;

constexpr size_t KTotal = 32 * 1024 * 1024;
constexpr int KDatagrams = 20000;
constexpr size_t KDatagramSize = 1000;

struct TQuicSetup {
  std::unique_ptr<TKVXQuicTestServer> Server;
  std::unique_ptr<TQuicTestClient> Client;
  int64_t Reliable = -1;
  int64_t Unreliable = -1;
};

TQuicSetup& Quic() {
  static TQuicSetup setup = [] {
    TQuicSetup s;
    const auto& pki = TestPKI();
    s.Server = std::make_unique<TKVXQuicTestServer>(pki.Loopback.Chain, pki.Loopback.Key,
                                                    EQuicServerMode::Sink);
    s.Client = std::make_unique<TQuicTestClient>();
    if (s.Client->Start(s.Server->Port()) == NC_OK && s.Client->WaitConnected()) {
      s.Reliable = nc_open_channel(s.Client->Handle(), 1, 1);
      s.Unreliable = nc_open_channel(s.Client->Handle(), 0, 1);
    }
    return s;
  }();
  return setup;
}

void BM_QuicReliable(benchmark::State& state) {
  auto& quic = Quic();
  if (quic.Reliable < 0) return state.SkipWithError("no QUIC connection");
  const size_t size = size_t(state.range(0));
  std::vector<uint8_t> message(size, 0x5a);
  for (auto _ : state) {
    uint64_t target = quic.Server->Counters().MessageBytes + KTotal;
    for (size_t sent = 0; sent < KTotal; sent += size) {
      nc_channel_send(quic.Client->Handle(), quic.Reliable, message.data(), size);
    }
    if (!quic.Server->WaitCounters([&](auto& AC) { return AC.MessageBytes >= target; }, 60000)) {
      return state.SkipWithError("server did not get everything");
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * KTotal));
}

void BM_QuicDatagrams(benchmark::State& state) {
  auto& quic = Quic();
  if (quic.Unreliable < 0) return state.SkipWithError("no QUIC connection");
  std::vector<uint8_t> message(KDatagramSize, 0x33);
  int64_t delivered = 0;
  for (auto _ : state) {
    auto before = quic.Server->Counters();
    for (int i = 0; i < KDatagrams;) {
      if (nc_channel_send(quic.Client->Handle(), quic.Unreliable, message.data(), message.size()) ==
          NC_OK) {
        ++i;
      } else {
        std::this_thread::yield();  // queue full: wait for room rather than lose it
      }
    }
    nc_channel_send(quic.Client->Handle(), quic.Reliable, "m", 1);
    quic.Server->WaitCounters([&](auto& AC) { return AC.Messages > before.Messages; }, 60000);
    delivered += int64_t(quic.Server->Counters().Datagrams - before.Datagrams);
  }
  state.SetItemsProcessed(delivered);
  state.counters["lost"] =
      benchmark::Counter(1.0 - double(delivered) / double(state.iterations() * KDatagrams),
                         benchmark::Counter::kAvgThreads);
}

// A TCP sink on 127.0.0.1 that counts what it reads.
struct TTcpSink {
  int Listen = -1;
  uint16_t Port = 0;
  std::atomic<uint64_t> Read{0};
  std::thread Thread;
  int Client = -1;
  TTcpSink() {
    Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    bind(Listen, reinterpret_cast<sockaddr*>(&addr), length);
    listen(Listen, 1);
    getsockname(Listen, reinterpret_cast<sockaddr*>(&addr), &length);
    Port = ntohs(addr.sin_port);
    Thread = std::thread([this] {
      int fd = accept(Listen, nullptr, nullptr);
      std::vector<char> buffer(256 * 1024);
      for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) Read += uint64_t(n);
      close(fd);
    });
    Client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(Client, reinterpret_cast<sockaddr*>(&addr), length);
  }
  ~TTcpSink() {
    close(Client);
    Thread.join();
    close(Listen);
  }
  void Send(const uint8_t* AData, size_t ALength) {
    for (size_t done = 0; done < ALength;) {
      ssize_t n = write(Client, AData + done, ALength - done);
      if (n <= 0) return;
      done += size_t(n);
    }
  }
  void WaitFor(uint64_t ATarget) {
    while (Read.load() < ATarget) std::this_thread::yield();
  }
};

TTcpSink& Tcp() {
  static TTcpSink sink;
  return sink;
}

void BM_TcpLoopback(benchmark::State& state) {
  auto& tcp = Tcp();
  const size_t size = size_t(state.range(0));
  std::vector<uint8_t> message(size, 0x5a);
  const size_t total = size == KDatagramSize ? KDatagrams * KDatagramSize : KTotal;
  for (auto _ : state) {
    uint64_t target = tcp.Read.load() + total;
    for (size_t sent = 0; sent < total; sent += size) tcp.Send(message.data(), size);
    tcp.WaitFor(target);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * total));
  state.SetItemsProcessed(int64_t(state.iterations() * (total / size)));
}

// ngtcp2's example server, serving two files from a folder of its own.
struct TExamples {
  std::string Dir;
  pid_t Server = -1;
  uint16_t Port = 0;
  double StartSeconds = 0;  // median of fetching the 1-byte file
  bool Ok = false;

  static bool Have(const char* AProgram) {
    return std::filesystem::exists(std::string("/usr/bin/") + AProgram) ||
           std::filesystem::exists(std::string("/usr/sbin/") + AProgram);
  }
  static std::string Path(const char* AProgram) {
    std::string bin = std::string("/usr/bin/") + AProgram;
    return std::filesystem::exists(bin) ? bin : std::string("/usr/sbin/") + AProgram;
  }
  static pid_t Spawn(const std::vector<std::string>& AArgs) {
    std::vector<char*> argv;
    for (auto& arg : AArgs) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // Seconds for one fetch, or a negative value when it failed.
  double Fetch(const char* AFile) const {
    std::string url = "https://127.0.0.1:" + std::to_string(Port) + "/" + AFile;
    auto start = Clock::now();
    pid_t pid = Spawn({Path("gtlsclient"), "-q", "--exit-on-all-streams-close", "127.0.0.1",
                       std::to_string(Port), url});
    int status = 1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  TExamples() {
    if (!Have("gtlsserver") || !Have("gtlsclient")) return;
    char pattern[] = "/tmp/kvx-bench-quic-XXXXXX";
    if (!mkdtemp(pattern)) return;
    Dir = pattern;
    std::ofstream(Dir + "/tiny") << "x";
    std::ofstream big(Dir + "/big", std::ios::binary);
    std::string block(1024 * 1024, '\x5a');
    for (size_t i = 0; i < KTotal / block.size(); ++i) big << block;
    big.close();
    Port = FreeUdpPort();
    const auto& pki = TestPKI();
    Server = Spawn({Path("gtlsserver"), "-q", "-d", Dir, "127.0.0.1", std::to_string(Port),
                    pki.Loopback.Key, pki.Loopback.Chain});
    // Ready once a fetch works; then the start-up cost is measured.
    for (int i = 0; i < 50 && Fetch("tiny") < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) starts.push_back(Fetch("tiny"));
    std::sort(starts.begin(), starts.end());
    StartSeconds = starts[2];
    Ok = StartSeconds > 0;
  }
  ~TExamples() {
    if (Server > 0) {
      kill(Server, SIGTERM);
      waitpid(Server, nullptr, 0);
    }
    if (!Dir.empty()) std::filesystem::remove_all(Dir);
  }
};

TExamples& Examples() {
  static TExamples examples;
  return examples;
}

void BM_Ngtcp2Examples(benchmark::State& state) {
  auto& examples = Examples();
  if (!examples.Ok) return state.SkipWithError("ngtcp2-client/ngtcp2-server not usable");
  for (auto _ : state) {
    double seconds = examples.Fetch("big");
    if (seconds < 0) return state.SkipWithError("fetch failed");
    state.SetIterationTime(std::max(seconds - examples.StartSeconds, 1e-6));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * KTotal));
}

void Measured(benchmark::internal::Benchmark* ABench) {
  ABench->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}
void RealTime(benchmark::internal::Benchmark* ABench) {
  Measured(ABench->UseRealTime()->MinWarmUpTime(0.5));
}

BENCHMARK(BM_QuicReliable)->Arg(1024)->Arg(64 * 1024)->Apply(RealTime);
BENCHMARK(BM_QuicDatagrams)->Apply(RealTime);
BENCHMARK(BM_TcpLoopback)->Arg(KDatagramSize)->Arg(1024)->Arg(64 * 1024)->Apply(RealTime);
// Each fetch is a process and a handshake of its own: three a repetition, no warm-up needed.
BENCHMARK(BM_Ngtcp2Examples)->UseManualTime()->Iterations(3)->Apply(Measured);

void Ratio(const char* AWhat, double AOurs, double ATheirs, const char* AGoal) {
  if (AOurs > 0 && ATheirs > 0) {
    std::printf("%s: %.2f%s\n", AWhat, AOurs / ATheirs, AGoal);
  } else {
    std::printf("%s: not measured\n", AWhat);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kvx::bench::TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto b = [&](const char* ACase) { return reporter.Counter(ACase, "bytes_per_second"); };
  auto i = [&](const char* ACase) { return reporter.Counter(ACase, "items_per_second"); };
  const double mb = 1024.0 * 1024.0;
  std::printf(
      "QUIC reliable 64 KiB %.0f MiB/s, 1 KiB %.0f MiB/s; ngtcp2 examples %.0f MiB/s; "
      "TCP 64 KiB %.0f MiB/s, 1 KiB %.0f MiB/s\n",
      b("BM_QuicReliable/65536") / mb, b("BM_QuicReliable/1024") / mb, b("BM_Ngtcp2Examples") / mb,
      b("BM_TcpLoopback/65536") / mb, b("BM_TcpLoopback/1024") / mb);
  std::printf("QUIC 1000-byte datagrams delivered %.0f/s; TCP 1000-byte messages %.0f/s\n",
              i("BM_QuicDatagrams"), i("BM_TcpLoopback/1000"));
  Ratio("QUIC 64 KiB / ngtcp2 examples", b("BM_QuicReliable/65536"), b("BM_Ngtcp2Examples"),
        " (goal >= 0.80)");
  Ratio("QUIC 64 KiB / TCP 64 KiB", b("BM_QuicReliable/65536"), b("BM_TcpLoopback/65536"), "");
  Ratio("QUIC 1 KiB / TCP 1 KiB", b("BM_QuicReliable/1024"), b("BM_TcpLoopback/1024"), "");
  Ratio("QUIC datagrams / TCP 1000-byte messages", i("BM_QuicDatagrams"), i("BM_TcpLoopback/1000"),
        "");
  benchmark::Shutdown();
  return 0;
}
