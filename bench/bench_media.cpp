// Fan-out of one 1,382,400-byte sample (the size of a 640 x 720 RGB24 picture).
// Method: 0.1 s warm-up, five repetitions, medians, all in one run; the closing table prints each
// case beside one memcpy of the sample, and the bytes allocated per sample.
// - Local: one stream server to 1, 4 and 16 local clients (goal: 16 clients no slower than one
//   memcpy, and no allocation per client).
// - Remote: one remote stream server to 8 clients on 2 other sites of the test kit, whose links
//   count the messages and deliver nothing (a byte sink) (goal: at least 0.25 of memcpy's rate,
//   one message for all; bytes allocated per sample in flight at most 3 times its byte form);
//   with the C library's defaults and with freed blocks kept in the heap.
#include <benchmark/benchmark.h>

#include "KVXBenchMedians.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "KVXMediaTestKit.h"
#include "KVXRecordingFilter.h"
#include "foundation/os/KVXOSTools.h"
#include "media/stream/KVXStreamServerFactoryImpl.h"

namespace {

std::atomic<bool> GCounting{false};
std::atomic<uint64_t> GAllocatedBytes{0};
std::atomic<uint64_t> GAllocations{0};

void* CountedAlloc(size_t ASize, size_t AAlign) {
  if (GCounting.load(std::memory_order_relaxed)) {
    GAllocatedBytes.fetch_add(ASize, std::memory_order_relaxed);
    GAllocations.fetch_add(1, std::memory_order_relaxed);
  }
  void* p = AAlign > alignof(std::max_align_t)
                ? std::aligned_alloc(AAlign, (ASize + AAlign - 1) / AAlign * AAlign)
                : std::malloc(ASize ? ASize : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

// Every form, so that no allocation bypasses the count and every pointer is freed as it was made.
void* CountedAllocNoThrow(size_t ASize, size_t AAlign) noexcept {
  try {
    return CountedAlloc(ASize, AAlign);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(size_t ASize) { return CountedAlloc(ASize, 0); }
void* operator new[](size_t ASize) { return CountedAlloc(ASize, 0); }
void* operator new(size_t ASize, std::align_val_t AAlign) {
  return CountedAlloc(ASize, size_t(AAlign));
}
void* operator new[](size_t ASize, std::align_val_t AAlign) {
  return CountedAlloc(ASize, size_t(AAlign));
}
void* operator new(size_t ASize, const std::nothrow_t&) noexcept {
  return CountedAllocNoThrow(ASize, 0);
}
void* operator new[](size_t ASize, const std::nothrow_t&) noexcept {
  return CountedAllocNoThrow(ASize, 0);
}
void* operator new(size_t ASize, std::align_val_t AAlign, const std::nothrow_t&) noexcept {
  return CountedAllocNoThrow(ASize, size_t(AAlign));
}
void* operator new[](size_t ASize, std::align_val_t AAlign, const std::nothrow_t&) noexcept {
  return CountedAllocNoThrow(ASize, size_t(AAlign));
}
void operator delete(void* APtr) noexcept { std::free(APtr); }
void operator delete[](void* APtr) noexcept { std::free(APtr); }
void operator delete(void* APtr, size_t) noexcept { std::free(APtr); }
void operator delete[](void* APtr, size_t) noexcept { std::free(APtr); }
void operator delete(void* APtr, std::align_val_t) noexcept { std::free(APtr); }
void operator delete[](void* APtr, std::align_val_t) noexcept { std::free(APtr); }
void operator delete(void* APtr, size_t, std::align_val_t) noexcept { std::free(APtr); }
void operator delete[](void* APtr, size_t, std::align_val_t) noexcept { std::free(APtr); }
void operator delete(void* APtr, const std::nothrow_t&) noexcept { std::free(APtr); }
void operator delete[](void* APtr, const std::nothrow_t&) noexcept { std::free(APtr); }
void operator delete(void* APtr, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(APtr);
}
void operator delete[](void* APtr, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(APtr);
}

using namespace kvx;

namespace {

constexpr int32_t CSampleBytes = 1382400;

void Common(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
}
constexpr double CFormBytes = CSampleBytes + 21;

// Counts allocations of the timed part only.
struct TAllocationWindow {
  TAllocationWindow() {
    GAllocatedBytes = 0;
    GAllocations = 0;
    GCounting = true;
  }
  ~TAllocationWindow() { GCounting = false; }
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(CSampleBytes, 7), to(CSampleBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * CSampleBytes);
}
BENCHMARK(BM_Memcpy)->Apply(Common);

// A filter that does nothing with what it receives.
class TSinkFilter : public test::TRecordingFilter {
 public:
  TSinkFilter() : TRecordingFilter("sink") {}
  void Receive(int32_t, const TKVXPtr<IKVXMediaSample>&) override {}
};

void BM_LocalFanOut(benchmark::State& state) {
  const auto server = MakeKVX<TKVXLocalStreamServerFactory>()->CreateStreamServer(0, nullptr);
  const auto output = Supports<IKVXStreamClient>(server);
  std::vector<TKVXPtr<TSinkFilter>> filters;
  for (int64_t i = 0; i < state.range(0); ++i) {
    filters.push_back(MakeKVX<TSinkFilter>());
    filters.back()->Client()->ConnectTo(server);
  }
  output->Receive(test::MakeTestSample("k", 0, 1, 1));
  const auto sample = MakeKVX<TKVXMediaSampleObj>(CSampleBytes, 1, 2, 0);
  uint64_t allocations = 0;
  for (auto _ : state) {
    TAllocationWindow window;
    output->Receive(sample);
    allocations += GAllocations;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * CSampleBytes);
  state.counters["allocs_per_sample"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_LocalFanOut)->Arg(1)->Arg(4)->Arg(16)->Apply(Common);

void RemoteFanOut(benchmark::State& state) {
  test::TMediaKit kit;
  auto& sender = kit.AddSite(1);
  auto& second = kit.AddSite(2);
  auto& third = kit.AddSite(3);
  const auto source = MakeKVX<TSinkFilter>();
  const auto server = sender.RemoteServers->CreateRemoteStreamServer(
      0, TKVXPtr<IKVXMediaStreamsSource>(source), TKVXMsgPriority::mpNormal);
  const auto output = Supports<IKVXStreamClient>(server);
  const auto address = sender.Comm.Publish(server, IKVXStreamServer::IID);
  std::vector<TKVXPtr<TSinkFilter>> filters;
  for (auto* site : {&second, &third})
    for (int i = 0; i < 4; ++i) {
      filters.push_back(MakeKVX<TSinkFilter>());
      filters.back()->Client()->ConnectTo(site->Comm.ClientOf<IKVXStreamServer>(address));
    }
  while (source->SyncPointRequests < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kit.Step(200);
  output->Receive(test::MakeTestSample("k", 0, 1, 1));
  kit.Step(200);
  // Nothing is delivered from now on: the link only counts what it relays.
  kit.Hub().SetRecording(false);
  kit.Hub().Attach(2, nullptr);
  kit.Hub().Attach(3, nullptr);
  const auto sample = MakeKVX<TKVXMediaSampleObj>(CSampleBytes, 1, 2, 0);
  const size_t before = kit.Hub().RelayedCount();
  uint64_t bytes = 0;
  for (auto _ : state) {
    TAllocationWindow window;
    output->Receive(sample);
    bytes += GAllocatedBytes;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * CSampleBytes);
  state.counters["messages_per_sample"] =
      double(kit.Hub().RelayedCount() - before) / double(state.iterations());
  state.counters["allocated_per_form"] = double(bytes) / double(state.iterations()) / CFormBytes;
}
void BM_RemoteFanOut(benchmark::State& state) { RemoteFanOut(state); }

// The same with the client's heap setting: with the C library's defaults every 1.4 MB message
// buffer is fresh memory from the system, whose first touch (page faults) dominates. Runs last:
// the setting stays for the process.
void BM_RemoteFanOutHeapKept(benchmark::State& state) {
  KeepLargeBlocksInHeap();
  RemoteFanOut(state);
}

// A fixed count: the kit's sites are set up once per repetition.
void Remote(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_RemoteFanOut)->Apply(Remote);
BENCHMARK(BM_RemoteFanOutHeapKept)->Apply(Remote);

}  // namespace

int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](kvx::bench::TMedianReporter& r) {
    std::printf("\n%-28s %12s %12s %8s\n", "median", "MB/s", "memcpy MB/s", "ratio");
    for (const char* name : {"BM_LocalFanOut/1", "BM_LocalFanOut/4", "BM_LocalFanOut/16",
                             "BM_RemoteFanOut", "BM_RemoteFanOutHeapKept"})
      kvx::bench::PrintThroughputRatio(r, name, "BM_Memcpy");
    for (const char* name : {"BM_LocalFanOut/1", "BM_LocalFanOut/16"})
      std::printf("%-28s %8.2f allocations per sample\n", name,
                  r.Counter(name, "allocs_per_sample"));
    for (const char* remote : {"BM_RemoteFanOut", "BM_RemoteFanOutHeapKept"})
      std::printf("%-28s %8.2f messages per sample, %.2f x the byte form allocated\n", remote,
                  r.Counter(remote, "messages_per_sample"),
                  r.Counter(remote, "allocated_per_form"));
  });
}
