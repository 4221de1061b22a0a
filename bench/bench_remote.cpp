// Remote call serialization: serialize+unserialize of a call carrying a 1 KiB and a 100 KiB
// content blob, and of a small integer/string call, each beside memcpy of the same payload in
// the same run. Method: 0.1 s warm-up, five repetitions, medians; the closing table gives each
// median over memcpy's. A round serializes through the proxy path's serializer and reads the
// payload back with the proxy server's unserializer, the content rebuilt by its factory.
#include <benchmark/benchmark.h>

#include "KVXBenchMedians.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "CommStringContent.h"
#include "comm/remote/KVXCommFrameworkImpl.h"
#include "comm/remote/KVXRemoteInterfaceRegistration.h"
#include "foundation/object/KVXSerializable.h"

namespace kvx {
class IKVXBenchBlob : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C8094829-1C21-4EA4-8A12-B9D65036E58D}");
};
KVX_CONTENT_INTERFACE(IKVXBenchBlob);

class IKVXBenchTarget : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{FD56EE18-01E6-438E-9074-F2A4B3FCC231}");
  virtual void Blob(const TKVXPtr<IKVXBenchBlob>& ABlob) = 0;
  virtual void Small(int32_t AId, const std::string& AName) = 0;
};
KVX_REMOTABLE(IKVXBenchTarget, IKVXInterface, (Blob, (ABlob), (wkInterface)),
              (Small, (AId, AName), (wkInt32, wkUnicodeString)));
}  // namespace kvx

using namespace kvx;

namespace {

struct TMachinery {
  TMachinery() {
    RegisterRemotableInterface<IKVXBenchTarget>();
    RegisterContentInterface<IKVXBenchBlob>();
    RegisterUnserializedObjectFactory("IKVXBenchBlob",
                                      MakeKVX<test::TStringContentFactory<IKVXBenchBlob>>());
    Framework->SetSiteID(1);
    Serializer = Framework->GetMethodSerializerFactory()->CreateMethodSerializer();
    Unserializer = Framework->GetMethodUnSerializerFactory()->CreateIntfMethodUnSerializer(
        TKVXMsgPriority::mpNormal);
    Unserializer->SetIntfMetaData(&TKVXRemotable<IKVXBenchTarget>::Info());
  }
  const TKVXPtr<TKVXCommFramework> Framework =
      MakeKVX<TKVXCommFramework>(NewApplicationContext(), nullptr, MakeKVX<test::TDropGateway>());
  TKVXPtr<IKVXInterfaceMethodSerializer> Serializer;
  TKVXPtr<IKVXInterfaceMethodUnSerializer> Unserializer;
};

TMachinery& Machinery() {
  static TMachinery m;
  return m;
}

const TKVXRemoteMethodInfo& Method(size_t AIndex) {
  return TKVXRemotable<IKVXBenchTarget>::Info().Methods[AIndex];
}

void RoundTrip(benchmark::State& state, const TKVXRemoteMethodInfo& AMethod,
               std::span<const TKVXRemoteArg> AArgs) {
  auto& m = Machinery();
  size_t payload = 0;
  for (auto _ : state) {
    const TKVXCommMsg msg = m.Serializer->SerializeMethodAndParams(AMethod, AArgs);
    TKVXCallDescriptor call = m.Unserializer->UnserializeMethod(msg);
    benchmark::DoNotOptimize(call.Args.data());
    payload = size_t(msg.Length());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload));
  state.counters["payload"] = double(payload);
}

void BM_Blob(benchmark::State& state) {
  const auto blob =
      MakeKVX<test::TStringContent<IKVXBenchBlob>>(std::string(size_t(state.range(0)), 'b'));
  const TKVXRemoteArg args[] = {static_cast<IKVXInterface*>(blob.get())};
  RoundTrip(state, Method(0), args);
}

void BM_Small(benchmark::State& state) {
  const std::string name = "participant";
  const TKVXRemoteArg args[] = {int64_t(42), std::string_view(name)};
  RoundTrip(state, Method(1), args);
}

// memcpy of as many bytes as the call's payload: 1 KiB or 100 KiB content plus 13 bytes of
// slot and blob header; the small call's payload is 4 + 4 + 4 + 2 * 11 bytes.
void BM_Memcpy(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::string src(n, 's'), dst(n, 'd');
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

constexpr int64_t CSmallPayload = 4 + 4 + 4 + 2 * 11;

void Common(benchmark::internal::Benchmark* b) {
  b->MinWarmUpTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Blob)->Arg(1024)->Arg(102400)->Apply(Common);
BENCHMARK(BM_Small)->Apply(Common);
BENCHMARK(BM_Memcpy)->Arg(1024 + 13)->Arg(102400 + 13)->Arg(CSmallPayload)->Apply(Common);

}  // namespace

int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](kvx::bench::TMedianReporter& reporter) {
    std::printf("\n%-28s %12s %12s %8s\n", "median", "MB/s", "memcpy MB/s", "ratio");
    kvx::bench::PrintThroughputRatio(reporter, "BM_Blob/1024", "BM_Memcpy/1037");
    kvx::bench::PrintThroughputRatio(reporter, "BM_Blob/102400", "BM_Memcpy/102413");
    kvx::bench::PrintThroughputRatio(reporter, "BM_Small",
                                     "BM_Memcpy/" + std::to_string(CSmallPayload));
  });
}
