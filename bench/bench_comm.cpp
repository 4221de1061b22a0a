// Comm message throughput: build+parse, fragment+reassemble and obfuscation of 1 KiB and 64 KiB
// payloads, and the send and receive paths of a connection, each beside memcpy of the same bytes
// in the same run. Method: 0.1 s warm-up, five
// repetitions, the median is reported; the closing table gives each median over memcpy's, and
// the allocations one round of each routine makes (counted by the global operator new).
//
// Fragment+reassemble splits the message (views) and feeds each fragment, as the network
// delivers it, to the reassembler; the network's own copy into packets is made once beforehand.
// Send path: an end point sends a payload through the gateway, the client remote gateway and the
// obfuscating builder to a network client that drops the bytes; each round makes the payload
// message anew (a copy), as a sender does. Receive path: a packet, copied each round into a new
// array as the network delivers it, goes through the comm message receiver (de-obfuscation,
// parse) and the gateway to a direct end point whose receiver drops it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "KVXBenchMedians.h"
#include "comm/message/KVXCommEndPointImpl.h"
#include "comm/message/KVXCommGatewayImpl.h"
#include "comm/message/KVXCommObfuscator.h"
#include "comm/message/KVXCommObfuscatorImpl.h"
#include "comm/message/KVXMsgCatImpl.h"
#include "comm/message/KVXMsgSplitter.h"
#include "comm/network/KVXClientRemoteGatewayImpl.h"
#include "comm/network/KVXCommMsgReceiverImpl.h"

namespace {
// The benchmarks run on one thread; a plain counter keeps the count from costing a locked add.
long GAllocations = 0;
}  // namespace

// Out of line, so the compiler never pairs an inlined free with a new it can see.
__attribute__((noinline)) void* operator new(size_t ASize) {
  ++GAllocations;
  if (void* p = std::malloc(ASize ? ASize : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace kvx;

namespace {

TKVXBytes Payload(size_t ASize) {
  TKVXBytes b(ASize);
  for (size_t i = 0; i < ASize; ++i) b[i] = uint8_t(i * 13 + 1);
  return b;
}

void BM_Memcpy(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const TKVXBytes src = Payload(n);
  TKVXBytes dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

struct TBuildParse {
  explicit TBuildParse(size_t ASize)
      : Msg(MakeKVX<TKVXCommReceivedMsg>(MakeCommAddress(5, 1001), TKVXCommMsg(Payload(ASize)))) {}
  void Round() {
    TKVXCommMsg wire;
    Builder.BuildMsg(Msg, Dests, wire, true, TKVXMsgPriority::mpHigh);
    ParseCommMsg(std::move(wire).ExtractBytes(), Parsed, ParsedDests);
    benchmark::DoNotOptimize(Parsed->GetMsg().Bytes().data());
  }
  const TKVXPtr<IKVXCommReceivedMsg> Msg;
  const TKVXCommAddressArray Dests = {MakeCommAddress(0, 100)};
  TKVXRemoteGatewayMsgBuilder Builder;
  TKVXPtr<IKVXCommReceivedMsg> Parsed;
  TKVXCommAddressArray ParsedDests;
};

struct TFragmentReassemble {
  explicit TFragmentReassemble(size_t ASize) : Msg(Payload(ASize)) {
    Msg[0] = 'f';
    Cat->AddSession(1);
    for (const TKVXMsgFragment f : Splitter.Split(Msg)) {
      const TKVXBytes p = f.ToBytes();
      Wire.insert(Wire.end(), p.begin(), p.end());
    }
  }
  void Round() {
    const uint8_t* packet = Wire.data();
    TKVXBytes whole;
    for (const TKVXMsgFragment f : Splitter.Split(Msg)) {
      whole = Cat->HandlePacket(std::span(packet, f.WireLength()), 1);
      packet += f.WireLength();
    }
    benchmark::DoNotOptimize(whole.data());
  }
  TKVXBytes Msg;
  TKVXBytes Wire;
  const TKVXMsgSplitter Splitter;
  const TKVXPtr<TKVXMsgCat> Cat = MakeKVX<TKVXMsgCat>(NewLockable());
};

struct TObfuscate {
  explicit TObfuscate(size_t ASize) : Msg(Payload(ASize)) {
    Encrypter->SetKey(BuildObfuscationKey("bench-meeting@host"));
  }
  void Round() {
    Encrypter->EncryptFrom(Msg, CommMsgLayout::CClearHeaderLength);
    benchmark::DoNotOptimize(Msg.data());
    benchmark::ClobberMemory();
  }
  TKVXBytes Msg;
  const TKVXPtr<TKVXXorEncrypter> Encrypter = MakeKVX<TKVXXorEncrypter>();
};

class TByteSink : public TKVXInterfacedObject, public virtual IKVXNetworkClient {
 public:
  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>&) override {}
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>&) override {}
  void Connect(const std::string&, const TKVXPtr<IKVXProperties>&,
               const TKVXPtr<IKVXNetworkClientCallback>&) override {}
  void Disconnect() override {}
  void Send(TKVXBytes AData) override { benchmark::DoNotOptimize(AData.data()); }
  void Send(TKVXBytes AData, bool, TKVXMsgPriority) override { Send(std::move(AData)); }
  void Send(TKVXBytes AData, int64_t, bool, TKVXMsgPriority) override { Send(std::move(AData)); }
  std::string GetNetworkLayerName() override { return "Sink"; }
};

class TDropReceiver : public TKVXInterfacedObject, public virtual IKVXCommReceiver {
 public:
  void Receive(const TKVXPtr<IKVXCommReceivedMsg>& AMsg) override {
    benchmark::DoNotOptimize(AMsg->GetMsg().Bytes().data());
  }
};

// One connection's comm stack at site 42, the key of a meeting set on both sides.
struct TConnection {
  TConnection() {
    const TKVXBytes key = BuildObfuscationKey("bench-meeting@host");
    Builder->SetKey(key);
    Gateway->SetLocalSiteID(42);
    Generator->InitSiteId(42);
    Receiver->SetKey(key);
    Sender = Factory->CreateCommEndPoint(MakeKVX<TDropReceiver>());
    Target = Factory->CreateCommEndPointEx(MakeKVX<TDropReceiver>(), TKVXCommReceiverType::rtDirect,
                                           MakeCommAddress(42, 5), TKVXMsgPriority::mpNormal);
  }
  ~TConnection() {
    FinalizeIntf(Sender);
    FinalizeIntf(Target);
    Gateway->Finalize();
  }
  const TKVXPtr<TKVXCommObfuscatorAndMsgBuilder> Builder =
      MakeKVX<TKVXCommObfuscatorAndMsgBuilder>(MakeKVX<TKVXRemoteGatewayMsgBuilder>());
  const TKVXPtr<TKVXCommReceiverList> List = MakeKVX<TKVXCommReceiverList>();
  const TKVXPtr<TKVXCommGateway> Gateway = MakeKVX<TKVXCommGateway>(
      List, MakeKVX<TKVXClientRemoteGateway>(MakeKVX<TByteSink>(), Builder));
  const TKVXPtr<TKVXCommAddressGenerator> Generator = MakeKVX<TKVXCommAddressGenerator>();
  const TKVXPtr<TKVXCommEndPointFactory> Factory =
      MakeKVX<TKVXCommEndPointFactory>(List, Generator, Gateway);
  TKVXPtr<IKVXCommEndPoint> Sender;
  TKVXPtr<IKVXCommEndPoint> Target;
  const TKVXPtr<TKVXCommMsgReceiver> Receiver = MakeKVX<TKVXCommMsgReceiver>(Gateway);
};

struct TSendPath {
  explicit TSendPath(size_t ASize) : Bytes(Payload(ASize)) {}
  void Round() { Connection.Sender->Send(MakeCommAddress(0, 100), TKVXCommMsg(Bytes), true); }
  const TKVXBytes Bytes;
  TConnection Connection;
};

struct TReceivePath {
  explicit TReceivePath(size_t ASize) {
    TKVXCommMsg built;
    Connection.Builder->BuildMsg(
        MakeKVX<TKVXCommReceivedMsg>(MakeCommAddress(0, 100), TKVXCommMsg(Payload(ASize))),
        {MakeCommAddress(42, 5)}, built, true, TKVXMsgPriority::mpHigh);
    Packet = std::move(built).ExtractBytes();
  }
  void Round() { Connection.Receiver->HandleMsg(TKVXBytes(Packet)); }
  TKVXBytes Packet;
  TConnection Connection;
};

template <class TRoutine>
void BM_Routine(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  TRoutine routine(n);
  for (auto _ : state) routine.Round();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

template <class TRoutine>
long AllocationsPerRound(size_t ASize) {
  TRoutine routine(ASize);
  routine.Round();  // settles reserved room
  const long before = GAllocations;
  constexpr int CRounds = 100;
  for (int i = 0; i < CRounds; ++i) routine.Round();
  return (GAllocations - before) / CRounds;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1024)->Arg(65536)->MinWarmUpTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_Routine<TBuildParse>)->Name("BM_BuildParse")->Apply(Sizes);
BENCHMARK(BM_Routine<TFragmentReassemble>)->Name("BM_FragmentReassemble")->Apply(Sizes);
BENCHMARK(BM_Routine<TObfuscate>)->Name("BM_Obfuscate")->Apply(Sizes);
BENCHMARK(BM_Routine<TSendPath>)->Name("BM_SendPath")->Apply(Sizes);
BENCHMARK(BM_Routine<TReceivePath>)->Name("BM_ReceivePath")->Apply(Sizes);

// The throughput of each case against memcpy of the same size.
void PrintRatios(kvx::bench::TMedianReporter& AReporter) {
  std::printf("\n%-28s %12s %12s %8s\n", "median", "MB/s", "memcpy MB/s", "ratio");
  for (const auto& [name, counters] : AReporter.Counters) {
    const auto slash = name.find('/');
    if (slash == std::string::npos || name.rfind("BM_Memcpy", 0) == 0) continue;
    const double rate = AReporter.Counter(name, "bytes_per_second");
    const double base = AReporter.Counter("BM_Memcpy" + name.substr(slash), "bytes_per_second");
    if (rate <= 0 || base <= 0) continue;
    std::printf("%-28s %12.0f %12.0f %8.3f\n", name.c_str(), rate / 1e6, base / 1e6, rate / base);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](kvx::bench::TMedianReporter& reporter) {
    PrintRatios(reporter);
    std::printf("\nallocations per round    1 KiB  64 KiB\n");
    std::printf("build+parse            %6ld %7ld\n", AllocationsPerRound<TBuildParse>(1024),
                AllocationsPerRound<TBuildParse>(65536));
    std::printf("fragment+reassemble    %6ld %7ld   (64 KiB: %d fragments)\n",
                AllocationsPerRound<TFragmentReassemble>(1024),
                AllocationsPerRound<TFragmentReassemble>(65536), 65536 / 512);
    std::printf("obfuscate              %6ld %7ld\n", AllocationsPerRound<TObfuscate>(1024),
                AllocationsPerRound<TObfuscate>(65536));
    std::printf("send path              %6ld %7ld\n", AllocationsPerRound<TSendPath>(1024),
                AllocationsPerRound<TSendPath>(65536));
    std::printf("receive path           %6ld %7ld\n", AllocationsPerRound<TReceivePath>(1024),
                AllocationsPerRound<TReceivePath>(65536));
  });
}
