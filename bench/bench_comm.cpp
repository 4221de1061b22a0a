// Comm message throughput: build+parse, fragment+reassemble and obfuscation of 1 KiB and 64 KiB
// payloads, each beside memcpy of the same bytes in the same run. Method: 0.1 s warm-up, five
// repetitions, the median is reported; the closing table gives each median over memcpy's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "comm/message/KVXCommObfuscator.h"
#include "comm/message/KVXCommObfuscatorImpl.h"
#include "comm/message/KVXMsgCatImpl.h"
#include "comm/message/KVXMsgSplitter.h"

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

void BM_BuildParse(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const auto msg = MakeKVX<TKVXCommReceivedMsg>(MakeCommAddress(5, 1001), TKVXCommMsg(Payload(n)));
  const TKVXCommAddressArray dests = {MakeCommAddress(0, 100)};
  TKVXRemoteGatewayMsgBuilder builder;
  for (auto _ : state) {
    TKVXCommMsg wire;
    builder.BuildMsg(msg, dests, wire, true, mpHigh);
    const auto parser = MakeKVX<TKVXCommMsgParser>(wire.AsBytes());
    benchmark::DoNotOptimize(parser->GetMsg()->GetMsg().AsBytes().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_FragmentReassemble(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  TKVXBytes msg = Payload(n);
  msg[0] = 'f';
  const TKVXMsgSplitter splitter;
  const auto cat = MakeKVX<TKVXMsgCat>(NewLockable());
  cat->AddSession(1);
  for (auto _ : state) {
    TKVXBytes whole;
    for (auto& fragment : splitter.Split(msg)) whole = cat->HandleMsg(std::move(fragment), 1);
    benchmark::DoNotOptimize(whole.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_Obfuscate(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  auto encrypter = MakeKVX<TKVXXorEncrypter>();
  encrypter->SetKey(BuildObfuscationKey("bench-meeting@host"));
  TKVXBytes msg = Payload(n);
  for (auto _ : state) {
    encrypter->EncryptFrom(msg, CommMsgLayout::CClearHeaderLength);
    benchmark::DoNotOptimize(msg.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1024)->Arg(65536)->MinWarmUpTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_BuildParse)->Apply(Sizes);
BENCHMARK(BM_FragmentReassemble)->Apply(Sizes);
BENCHMARK(BM_Obfuscate)->Apply(Sizes);

// Prints the usual console output and keeps the medians for the closing ratio table.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.aggregate_name != "median") continue;
      const auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end())
        FMedians[r.run_name.function_name + "/" + r.run_name.args] = it->second;
    }
  }
  void PrintRatios() const {
    std::printf("\n%-28s %12s %12s %8s\n", "median", "MB/s", "memcpy MB/s", "ratio");
    for (const auto& [name, rate] : FMedians) {
      const auto slash = name.find('/');
      const auto base = FMedians.find("BM_Memcpy" + name.substr(slash));
      if (base == FMedians.end() || name.rfind("BM_Memcpy", 0) == 0) continue;
      std::printf("%-28s %12.0f %12.0f %8.3f\n", name.c_str(), rate / 1e6, base->second / 1e6,
                  rate / base->second);
    }
  }

 private:
  std::map<std::string, double> FMedians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
