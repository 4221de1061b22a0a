// The capture library's per-frame work at 720p and 1080p: YUYV and NV12 to I420 and MJPEG (4:2:0
// and 4:2:2) decoding through the back end's converter, beside the raw libyuv and TurboJPEG calls
// on the same frames into buffers of the same layout; and a frame's delivery through the frame
// callback object (as the capture thread calls it: the sink's table, its lock, the lengths) beside
// a direct call of the same callback. Each case warms up, runs five times, and the medians are
// compared at the end: raw/ours per conversion (goal >= 0.95), and the delivery's cost.
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KVXBenchMedians.h"
#include "VnxFrameConverter.h"
#include "VnxVideoCaptureFrameCallback.h"

namespace {

using namespace kvx::capture;

std::vector<uint8_t> Noise(size_t ASize) {
  std::vector<uint8_t> bytes(ASize);
  uint32_t seed = 7;
  for (uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// A camera-like picture: smooth, with some noise, so that the JPEG has typical detail.
std::vector<uint8_t> Jpeg(int AW, int AH, int ASubsamp) {
  std::vector<uint8_t> rgb(static_cast<size_t>(AW) * AH * 3), noise = Noise(rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = static_cast<uint8_t>((i / 3 % static_cast<size_t>(AW)) * 255 / AW + noise[i] % 24);
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(encoder, rgb.data(), AW, 0, AH, TJPF_RGB, &jpeg, &size, ASubsamp, 85, 0);
  std::vector<uint8_t> bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(encoder);
  return bytes;
}

struct TPicture {
  int W, H, HalfW, HalfH;
  std::vector<uint8_t> Bytes;
  TPicture(int AW, int AH)
      : W(AW),
        H(AH),
        HalfW((AW + 1) / 2),
        HalfH((AH + 1) / 2),
        Bytes(static_cast<size_t>(W) * H + 2 * static_cast<size_t>(HalfW) * HalfH) {}
  uint8_t* Y() { return Bytes.data(); }
  uint8_t* U() { return Y() + static_cast<size_t>(W) * H; }
  uint8_t* V() { return U() + static_cast<size_t>(HalfW) * HalfH; }
};

enum class EKind { KYuyv, KNv12, KMjpeg420, KMjpeg422 };
constexpr EKind KKinds[] = {EKind::KYuyv, EKind::KNv12, EKind::KMjpeg420, EKind::KMjpeg422};

std::vector<uint8_t> Frame(EKind AKind, int AW, int AH) {
  switch (AKind) {
    case EKind::KYuyv:
      return Noise(static_cast<size_t>(AW) * AH * 2);
    case EKind::KNv12:
      return Noise(static_cast<size_t>(AW) * AH * 3 / 2);
    case EKind::KMjpeg420:
      return Jpeg(AW, AH, TJSAMP_420);
    default:
      return Jpeg(AW, AH, TJSAMP_422);
  }
}

TVnxVideoType TypeOf(EKind AKind) {
  return AKind == EKind::KYuyv   ? TVnxVideoType::YUY2
         : AKind == EKind::KNv12 ? TVnxVideoType::NV12
                                 : TVnxVideoType::MJPEG;
}

// One frame through the back end's converter.
struct TOurs {
  TVnxFrameConverter Converter;
  TOurs(EKind AKind, int AW, int AH) { Converter.Configure(TypeOf(AKind), AW, AH, 0); }
  bool Run(const std::vector<uint8_t>& AFrame) {
    bool ok = Converter.Convert(AFrame.data(), AFrame.size());
    benchmark::DoNotOptimize(Converter.Frame().Y);
    return ok;
  }
};

// The same frame through the raw library calls, into a picture of the same layout.
struct TRaw {
  EKind Kind;
  int W, H;
  TPicture Out;
  tjhandle Jpeg = tjInitDecompress();
  std::vector<uint8_t> Chroma;
  TRaw(EKind AKind, int AW, int AH)
      : Kind(AKind),
        W(AW),
        H(AH),
        Out(AW, AH),
        Chroma(static_cast<size_t>(Out.HalfW) * static_cast<size_t>(AH) * 2) {}
  ~TRaw() { tjDestroy(Jpeg); }
  bool Run(const std::vector<uint8_t>& AFrame) {
    int result = 0;
    if (Kind == EKind::KYuyv) {
      result = libyuv::YUY2ToI420(AFrame.data(), W * 2, Out.Y(), W, Out.U(), Out.HalfW, Out.V(),
                                  Out.HalfW, W, H);
    } else if (Kind == EKind::KNv12) {
      result = libyuv::NV12ToI420(AFrame.data(), W, AFrame.data() + static_cast<size_t>(W) * H, W,
                                  Out.Y(), W, Out.U(), Out.HalfW, Out.V(), Out.HalfW, W, H);
    } else {
      int jw, jh, subsamp, colorspace;
      result =
          tjDecompressHeader3(Jpeg, AFrame.data(), AFrame.size(), &jw, &jh, &subsamp, &colorspace);
      unsigned char* planes[3] = {Out.Y(), Out.U(), Out.V()};
      int strides[3] = {W, Out.HalfW, Out.HalfW};
      if (Kind == EKind::KMjpeg422) {
        planes[1] = Chroma.data();
        planes[2] = Chroma.data() + Chroma.size() / 2;
      }
      result |=
          tjDecompressToYUVPlanes(Jpeg, AFrame.data(), AFrame.size(), planes, W, strides, H, 0);
      if (Kind == EKind::KMjpeg422)
        result |= libyuv::I422ToI420(Out.Y(), W, planes[1], Out.HalfW, planes[2], Out.HalfW,
                                     Out.Y(), W, Out.U(), Out.HalfW, Out.V(), Out.HalfW, W, H);
    }
    benchmark::DoNotOptimize(Out.Bytes.data());
    return result == 0;
  }
};

// Both on the same frame in each iteration, in turns first, each timed on its own: the machine's
// drift falls on both alike.
void BM_Convert(benchmark::State& state) {
  auto kind = static_cast<EKind>(state.range(0));
  int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  std::vector<uint8_t> frame = Frame(kind, w, h);
  TOurs ours(kind, w, h);
  TRaw raw(kind, w, h);
  using TClock = std::chrono::steady_clock;
  TClock::duration oursTime{}, rawTime{};
  bool odd = false, ok = true;
  for (auto _ : state) {
    auto t0 = TClock::now();
    ok &= odd ? raw.Run(frame) : ours.Run(frame);
    auto t1 = TClock::now();
    ok &= odd ? ours.Run(frame) : raw.Run(frame);
    auto t2 = TClock::now();
    oursTime += odd ? t2 - t1 : t1 - t0;
    rawTime += odd ? t1 - t0 : t2 - t1;
    odd = !odd;
  }
  if (!ok) state.SkipWithError("a conversion failed");
  auto us = [](TClock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  state.counters["ours_us"] = benchmark::Counter(us(oursTime), benchmark::Counter::kAvgIterations);
  state.counters["raw_us"] = benchmark::Counter(us(rawTime), benchmark::Counter::kAvgIterations);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (EKind kind : KKinds)
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}})
      b->Args({static_cast<int>(kind), w, h});
  b->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Convert)->Apply(Sizes);

// The callback a client gives: reads one byte per plane, as a copy would start.
uint64_t GSum = 0;
void Receive(int32_t, int32_t, const uint8_t* AY, const uint8_t* AU, const uint8_t* AV, int32_t,
             int32_t AULen, int32_t, int64_t ATimestamp, void*) {
  GSum += AY[0] + AU[0] + AV[0] + static_cast<uint64_t>(AULen) + static_cast<uint64_t>(ATimestamp);
}

TPicture& DeliveryPicture() {
  static TPicture picture(1280, 720);
  return picture;
}

TVnxI420Frame DeliveryFrame() {
  TPicture& p = DeliveryPicture();
  return {p.W, p.H, p.Y(), p.U(), p.V(), p.W, p.HalfW, p.HalfW, 123456789};
}

void BM_DeliverThroughCallbackObject(benchmark::State& state) {
  TVnxVideoCaptureFrameCallback callback(&Receive, &GSum);
  IVnxFrameSink* sink = &callback;
  benchmark::DoNotOptimize(sink);
  TVnxI420Frame frame = DeliveryFrame();
  for (auto _ : state) sink->OnFrame(frame);
}

void BM_DeliverDirectly(benchmark::State& state) {
  TVnxVideoCaptureCallback call = &Receive;
  benchmark::DoNotOptimize(call);
  TVnxI420Frame f = DeliveryFrame();
  for (auto _ : state) {
    int32_t half = (f.Height + 1) / 2;
    call(f.Width, f.Height, f.Y, f.U, f.V, f.Height * f.StrideY, half * f.StrideU, half * f.StrideV,
         f.TimestampUs / 1000, &GSum);
  }
}

BENCHMARK(BM_DeliverThroughCallbackObject)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DeliverDirectly)->MinWarmUpTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kvx::bench::TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* names[] = {"YUYV", "NV12", "MJPEG 4:2:0", "MJPEG 4:2:2"};
  for (EKind kind : KKinds)
    for (const char* size : {"1280/720", "1920/1080"}) {
      const int k = static_cast<int>(kind);
      std::string name = "BM_Convert/" + std::to_string(k) + "/" + size;
      double ours = reporter.Counter(name, "ours_us"), raw = reporter.Counter(name, "raw_us");
      if (ours > 0 && raw > 0)
        std::printf("%-12s %-9s ours %8.1f us, raw %8.1f us, raw/ours = %.3f (goal >= 0.95)\n",
                    names[k], size, ours, raw, raw / ours);
    }
  double through = reporter.Times["BM_DeliverThroughCallbackObject"];
  double direct = reporter.Times["BM_DeliverDirectly"];
  if (through > 0 && direct > 0)
    std::printf(
        "frame delivery: through the callback object %.1f ns, direct %.1f ns, "
        "cost %.1f ns per frame\n",
        through, direct, through - direct);
  benchmark::Shutdown();
  return 0;
}
