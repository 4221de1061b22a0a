// The QoS manager's per-message cost: HandlePushMsgInQueue (every message sent) and
// HandleReceiveMsg (every packet received) on 1 KiB comm messages, from 1 and 4 threads sharing
// one manager, beside memcpy of the same 1 KiB from as many threads in the same run.
//
// Method: a manager from the factory on the process's scheduler, its site id set, so its 100 ms
// analysis and report run during the measure as in a meeting (its end point drops the report;
// no peer answers, so the sent-rate history stays at its bound). Each round writes a new
// sequence number into the thread's message (one shared atomic counter, as the header writer
// keeps) and hands the message to the monitor. 0.1 s warm-up, five repetitions, medians; the
// closing table gives messages per second and each routine's time over memcpy's at the same
// thread count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KVXBenchMedians.h"
#include "KVXQoSTestDoubles.h"
#include "comm/qos/KVXQoSManagerFactory.h"

namespace {

using namespace kvx;

constexpr size_t CMsgSize = 1024;

struct TQoS {
  TKVXPtr<TKVXQoSManagerFactory> Factory = MakeKVX<TKVXQoSManagerFactory>();
  TKVXPtr<test::TRecordingEndPointFactory> EndPoints = MakeKVX<test::TRecordingEndPointFactory>();
  TKVXPtr<IKVXNetworkMonitor> Monitor = Factory->CreateQoSManager(EndPoints, false, "bench");
  std::atomic<uint32_t> Sequence{0};
  TQoS() {
    EndPoints->DropSent = true;
    Monitor->SetID(7);
  }
};

TQoS& QoS() {
  static TQoS qos;
  return qos;
}

std::vector<uint8_t> Message(char AMarker) {
  std::vector<uint8_t> msg(CMsgSize, 0x5A);
  msg[0] = uint8_t(AMarker);
  return msg;
}

void SetSequence(std::vector<uint8_t>& AMsg, uint32_t ASequence) {
  std::memcpy(AMsg.data() + 1, &ASequence, 4);  // little-endian host
}

void BM_Memcpy(benchmark::State& state) {
  const auto msg = Message('T');
  std::vector<uint8_t> copy(CMsgSize);
  for (auto _ : state) {
    std::memcpy(copy.data(), msg.data(), CMsgSize);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_HandlePushMsgInQueue(benchmark::State& state) {
  auto& qos = QoS();
  auto msg = Message('T');
  for (auto _ : state) {
    SetSequence(msg, qos.Sequence.fetch_add(1, std::memory_order_relaxed) + 1);
    qos.Monitor->HandlePushMsgInQueue(msg);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_HandleReceiveMsg(benchmark::State& state) {
  auto& qos = QoS();
  auto msg = Message('r');
  for (auto _ : state) {
    SetSequence(msg, qos.Sequence.fetch_add(1, std::memory_order_relaxed) + 1);
    qos.Monitor->HandleReceiveMsg(msg);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

const char* const CNames[] = {"memcpy", "HandlePushMsgInQueue", "HandleReceiveMsg"};

std::string Key(const char* AName, int AThreads) {
  return std::string(AName) + "@" + std::to_string(AThreads);
}

void Register() {
  void (*const functions[])(benchmark::State&) = {BM_Memcpy, BM_HandlePushMsgInQueue,
                                                  BM_HandleReceiveMsg};
  for (int threads : {1, 4})
    for (size_t i = 0; i < 3; ++i)
      benchmark::RegisterBenchmark((Key(CNames[i], threads)).c_str(), functions[i])
          ->Threads(threads)
          ->UseRealTime()
          ->MinWarmUpTime(0.1)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return kvx::bench::RunWithMedians(argc, argv, [](std::map<std::string, double>& ATimes) {
    std::printf("\n%-22s %8s %10s %10s %12s\n", "median, 1 KiB", "threads", "ns/msg", "Mmsg/s",
                "x memcpy");
    for (int threads : {1, 4})
      for (const char* name : CNames) {
        const double ns = ATimes[Key(name, threads)];
        const double base = ATimes[Key(CNames[0], threads)];
        std::printf("%-22s %8d %10.1f %10.2f %12.1f\n", name, threads, ns, ns > 0 ? 1e3 / ns : 0.0,
                    base > 0 ? ns / base : 0.0);
      }
  });
}
