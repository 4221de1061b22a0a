// The colour helper on a 1920 x 1080 picture: FastBlur with 3 passes at radius 10 and 30, the
// plain window-sum blur at radius 30 (the sum over the window recomputed for each pixel, as the
// blur's definition reads), CalcBestColor, and memcpy of the same bytes as the floor. Each case
// warms up, runs five times, and the medians are compared after the run: radius 30 must stay
// within 1.2x of radius 10 (constant cost per pixel) and beat the plain blur at least 5x.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "KVXBenchMedians.h"
#include "ui/style/KVXFmxColorHelper.h"

namespace {

using namespace kvx;

QImage Picture() {
  QImage image(1920, 1080, QImage::Format_ARGB32);
  std::mt19937 random(1);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] = uint32_t(random());
  }
  return image;
}

const QImage& Source() {
  static const QImage image = Picture();
  return image;
}

// One pass along lines of ALength pixels ALineStep bytes apart, pixels AStep bytes apart.
void PlainPass(uint8_t* ABits, int ALines, int ALength, size_t ALineStep, size_t AStep, int ARadius,
               int32_t AWeight, std::vector<uint8_t>& ALine) {
  ALine.resize(size_t(ALength) * 4);
  for (int l = 0; l < ALines; ++l) {
    uint8_t* base = ABits + size_t(l) * ALineStep;
    for (int i = 0; i < ALength; ++i)
      std::memcpy(&ALine[size_t(i) * 4], base + size_t(i) * AStep, 4);
    for (int i = 0; i < ALength; ++i)
      for (int c = 0; c < 4; ++c) {
        int32_t sum = 0;
        for (int k = -ARadius; k <= ARadius; ++k)
          sum += ALine[size_t(std::clamp(i + k, 0, ALength - 1)) * 4 + size_t(c)];
        base[size_t(i) * AStep + size_t(c)] = uint8_t(std::min(255, (sum * AWeight) >> 16));
      }
  }
}

void PlainBlur(QImage& AImage, int ARadius, int APasses) {
  const int32_t weight = int32_t(std::lround(65536.0 / (2 * ARadius + 1)));
  std::vector<uint8_t> line;
  const size_t stride = size_t(AImage.bytesPerLine());
  for (int p = 0; p < APasses; ++p)
    PlainPass(AImage.bits(), AImage.height(), AImage.width(), stride, 4, ARadius, weight, line);
  for (int p = 0; p < APasses; ++p)
    PlainPass(AImage.bits(), AImage.width(), AImage.height(), 4, stride, ARadius, weight, line);
}

void BM_FastBlur(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QImage image = Source().copy();
    state.ResumeTiming();
    TColorHelper::FastBlur(image, int(state.range(0)), 3);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_FastBlur)
    ->Arg(10)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PlainBlur(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QImage image = Source().copy();
    state.ResumeTiming();
    PlainBlur(image, int(state.range(0)), 3);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PlainBlur)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_CalcBestColor(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TColorHelper::CalcBestColor(&Source()));
}
BENCHMARK(BM_CalcBestColor)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> target(size_t(Source().sizeInBytes()));
  for (auto _ : state) {
    std::memcpy(target.data(), Source().constBits(), target.size());
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_Memcpy)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // The blur must equal its definition before its speed means anything.
  QImage fast = Source().copy(0, 0, 97, 61), plain = fast;
  TColorHelper::FastBlur(fast, 30, 3);
  PlainBlur(plain, 30, 3);
  if (fast != plain) {
    std::fprintf(stderr, "FastBlur differs from the plain window sum\n");
    return 1;
  }
  return kvx::bench::RunWithMedians(argc, argv, [](std::map<std::string, double>& t) {
    const double r10 = t["BM_FastBlur/10"], r30 = t["BM_FastBlur/30"],
                 plain30 = t["BM_PlainBlur/30"], best = t["BM_CalcBestColor"],
                 copy = t["BM_Memcpy"];
    if (r10 > 0 && r30 > 0 && plain30 > 0 && copy > 0)
      std::printf(
          "FastBlur 1920x1080, 3 passes: radius 10 %.2f ms, radius 30 %.2f ms, ratio 30/10 = %.2f "
          "(goal <= 1.20); plain blur radius 30 %.1f ms, plain/fast = %.1f (goal >= 5); "
          "CalcBestColor %.3f ms; memcpy %.3f ms (blur r30 = %.1f x memcpy)\n",
          r10, r30, r30 / r10, plain30, plain30 / r30, best, copy, r30 / copy);
  });
}
