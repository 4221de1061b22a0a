// Messages per second through the sender QoS mitiger and the QUIC network client, beside the
// QUIC library's own send of the same messages in the same run.
// Method: the in-process test server in its counting mode takes two connections that stay up for
// the whole run: one of the library's test client (direct nc_channel_send on one reliable
// channel) and one of the QUIC client inside a mitiger whose threshold is set far above the
// traffic. An iteration sends 1000-byte reliable messages (2000 direct or at high priority, 200
// at normal priority, which the mitiger paces at one per 1 ms turn) and ends when the server has
// counted them all. Each case warms up, runs five times and reports the median messages/s; the
// ratio of high priority through mitiger and client to direct, and the normal-priority rate
// against its cap of about 1000 messages/s, are printed at the end.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "KVXBenchMedians.h"
#include "KVXQuicTestClient.h"
#include "KVXQuicTestServer.h"
#include "KVXTestPKI.h"
#include "comm/network/quic/KVXQuicNetworkClientImpl.h"
#include "comm/network/quic/KVXSenderQosMitigerImpl.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "foundation/containers/KVXProperties.h"
#include "varnel_quic.h"

namespace {

using namespace kvx;
using namespace kvx::test;

constexpr size_t KSize = 1000;
constexpr int KFast = 2000;
constexpr int KPaced = 200;

class TConnectedLatch : public TKVXInterfacedObject, public virtual IKVXNetworkClientCallback {
 public:
  void Connected() override { Set(true); }
  void ConnectionFail(TKVXConnectionError, const std::string&) override { Set(false); }
  void Disconnected() override {}
  void Receive(TKVXBytes) override {}
  bool Wait() {
    std::unique_lock lock(FLock);
    FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FDone; });
    return FConnected;
  }

 private:
  void Set(bool AConnected) {
    std::lock_guard lock(FLock);
    FDone = true;
    FConnected = AConnected;
    FChanged.notify_all();
  }
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FDone = false;
  bool FConnected = false;
};

struct TSetup {
  std::unique_ptr<TKVXQuicTestServer> Server;
  std::unique_ptr<TQuicTestClient> Direct;
  int64_t DirectChannel = -1;
  TKVXPtr<TKVXSenderQosMitiger> Mitiger;
  bool Ready = false;
};

TSetup& Setup() {
  static TSetup setup = [] {
    TSetup s;
    const auto& pki = TestPKI();
    SetTrustedRootsFile(pki.RootCert);
    s.Server = std::make_unique<TKVXQuicTestServer>(pki.Loopback.Chain, pki.Loopback.Key,
                                                    EQuicServerMode::Sink);
    s.Direct = std::make_unique<TQuicTestClient>();
    if (s.Direct->Start(s.Server->Port()) != NC_OK || !s.Direct->WaitConnected()) return s;
    s.DirectChannel = nc_open_channel(s.Direct->Handle(), 1, 0);
    s.Mitiger = MakeKVX<TKVXSenderQosMitiger>(MakeKVX<TKVXQuicNetworkClient>());
    s.Mitiger->HandleQoSResults({4000000000u, 0}, {}, 0, 0);
    auto latch = MakeKVX<TConnectedLatch>();
    s.Mitiger->Connect("127.0.0.1", NewProperties().Put("port", std::to_string(s.Server->Port())),
                       latch);
    s.Ready = s.DirectChannel >= 0 && latch->Wait();
    return s;
  }();
  return setup;
}

template <class TSend>
void Run(benchmark::State& AState, int ACount, TSend ASend) {
  auto& setup = Setup();
  if (!setup.Ready) return AState.SkipWithError("no QUIC connection");
  for (auto _ : AState) {
    const uint64_t target = setup.Server->Counters().Messages + uint64_t(ACount);
    for (int i = 0; i < ACount; ++i) ASend(setup);
    if (!setup.Server->WaitCounters([&](auto& AC) { return AC.Messages >= target; }, 60000))
      return AState.SkipWithError("server did not get everything");
  }
  AState.SetItemsProcessed(int64_t(AState.iterations()) * ACount);
}

void BM_Direct(benchmark::State& AState) {
  const std::vector<uint8_t> message(KSize, 0x5a);
  Run(AState, KFast, [&](TSetup& AS) {
    nc_channel_send(AS.Direct->Handle(), AS.DirectChannel, message.data(), message.size());
  });
}

void BM_MitigerHigh(benchmark::State& AState) {
  const TKVXBytes message(KSize, 0x5a);
  Run(AState, KFast,
      [&](TSetup& AS) { AS.Mitiger->Send(message, 1, true, TKVXMsgPriority::mpHigh); });
}

void BM_MitigerNormal(benchmark::State& AState) {
  const TKVXBytes message(KSize, 0x5a);
  Run(AState, KPaced,
      [&](TSetup& AS) { AS.Mitiger->Send(message, 1, true, TKVXMsgPriority::mpNormal); });
}

// Five repetitions by themselves: the comparison below reads their medians.
#define KVX_QUIC_CLIENT_BENCH(fn)     \
  BENCHMARK(fn)                       \
      ->UseRealTime()                 \
      ->Unit(benchmark::kMillisecond) \
      ->MinWarmUpTime(0.2)            \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)
KVX_QUIC_CLIENT_BENCH(BM_Direct);
KVX_QUIC_CLIENT_BENCH(BM_MitigerHigh);
KVX_QUIC_CLIENT_BENCH(BM_MitigerNormal);
#undef KVX_QUIC_CLIENT_BENCH

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kvx::bench::TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double direct = reporter.Counter("BM_Direct", "items_per_second");
  const double high = reporter.Counter("BM_MitigerHigh", "items_per_second");
  const double normal = reporter.Counter("BM_MitigerNormal", "items_per_second");
  std::printf("1000-byte messages/s: direct %.0f, mitiger+client high %.0f (ratio %.2f)\n", direct,
              high, direct > 0 ? high / direct : 0.0);
  std::printf("mitiger normal priority %.0f messages/s (cap about 1000/s: one per 1 ms turn)\n",
              normal);
  auto& setup = Setup();
  if (setup.Mitiger) setup.Mitiger->Finalize();
  setup.Mitiger = nullptr;
  benchmark::Shutdown();
  return 0;
}
