/*
 * Colour and picture routines of TColorHelper, plus the named picture list. Colours travel from
 * AARRGGBB to RGB to HSV and back. CalcBestColor builds a hue histogram from sampled pixels and
 * colours the heaviest 5-degree window. FastBlur blurs each row with prefix sums, transposes so
 * that columns become rows, blurs those and transposes back; createBlurredImage scales down before
 * blurring.
 */
#include "ui/style/KVXFmxColorHelper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainter>

namespace kvx {
namespace {

// A 100 by 10 picture yields 44 samples, at flat indices 0, 23, …, 989.
constexpr int KSampleStep = 23;
constexpr int KMaxBestColorWidth = 4096;

void EnsureArgb32(QImage& AImage) {
  if (AImage.format() != QImage::Format_ARGB32) AImage.convertTo(QImage::Format_ARGB32);
}

// One line of 4-byte pixels, blurred APasses times through prefix sums over the line extended by
// ARadius copies of each edge pixel.
void BlurLine(uint8_t* ALine, int ALength, int ARadius, int APasses, int32_t AWeight,
              std::vector<int32_t>& APrefix) {
  // Each end is padded with ARadius copies of the edge pixel; prefix[i] sums the first i padded
  // pixels, so a window costs one subtraction whatever the radius.
  const int extended = ALength + 2 * ARadius;
  APrefix.resize(size_t(extended + 1) * 4);
  int32_t* prefix = APrefix.data();
  for (int pass = 0; pass < APasses; ++pass) {
    prefix[0] = prefix[1] = prefix[2] = prefix[3] = 0;
    for (int i = 0; i < extended; ++i) {
      // Radius 2 over length 5 reads pixels 0, 0, 0, 1, 2, 3, 4, 4, 4; ALength must be at least 1.
      const int src = std::clamp(i - ARadius, 0, ALength - 1);
      const uint8_t* p = ALine + size_t(src) * 4;
      int32_t* out = prefix + size_t(i + 1) * 4;
      const int32_t* in = prefix + size_t(i) * 4;
      out[0] = in[0] + p[0];
      out[1] = in[1] + p[1];
      out[2] = in[2] + p[2];
      out[3] = in[3] + p[3];
    }
    const int window = 2 * ARadius + 1;
    for (int i = 0; i < ALength; ++i) {
      const int32_t* lo = prefix + size_t(i) * 4;
      const int32_t* hi = prefix + size_t(i + window) * 4;
      uint8_t* p = ALine + size_t(i) * 4;
      // Window sum times AWeight, shifted right 16, is the mean: radius 1 with three pixels of 255
      // gives 765 × 21845 >> 16 = 254. The min caps a rounded-up weight at 255.
      for (int c = 0; c < 4; ++c)
        p[c] = uint8_t(std::min<int64_t>(255, (int64_t(hi[c] - lo[c]) * AWeight) >> 16));
    }
  }
}

// Blocked transpose of 4-byte pixels: the column passes run as row passes on the transpose.
void Transpose(const uint8_t* ASrc, int AWidth, int AHeight, size_t ASrcStride, uint8_t* ADst,
               size_t ADstStride) {
  constexpr int B = 32;
  for (int y0 = 0; y0 < AHeight; y0 += B)
    for (int x0 = 0; x0 < AWidth; x0 += B)
      for (int y = y0; y < std::min(AHeight, y0 + B); ++y)
        for (int x = x0; x < std::min(AWidth, x0 + B); ++x)
          std::memcpy(ADst + size_t(x) * ADstStride + size_t(y) * 4,
                      ASrc + size_t(y) * ASrcStride + size_t(x) * 4, 4);
}

}  // namespace

void TKVXImageList::Add(std::string AName, QImage AImage) {
  FItems.emplace_back(std::move(AName), std::move(AImage));
}

// The pointer points into the vector, so a later Add may invalidate it.
QImage* TKVXImageList::Find(std::string_view AName) {
  for (auto& [name, image] : FItems)
    if (name == AName) return &image;
  return nullptr;
}

void TColorHelper::RGBToHSV(double R, double G, double B, double& H, double& S, double& V) {
  V = std::max({R, G, B});
  const double delta = V - std::min({R, G, B});
  S = V == 0 ? 0 : delta / V;
  if (S == 0) {
    H = std::nan("");
    return;
  }
  if (R == V)
    H = 60 * (G - B) / delta;
  else if (G == V)
    H = 120 + 60 * (B - R) / delta;
  else
    H = 240 + 60 * (R - G) / delta;
  // Negative only in the red branch: (255, 0, 128) gives about −30.1, stored as 329.9.
  if (H < 0) H += 360;
}

void TColorHelper::HSVtoRGB(double H, double S, double V, double& R, double& G, double& B) {
  if (S == 0) {
    // A grey: the hue does not matter.
    R = G = B = V;
    return;
  }
  // A NaN hue fails both tests as well.
  if (!(H >= 0 && H <= 360)) return;
  // 360 wraps to 0 so i stays in 0 to 5; H = 90 gives i = 1, f = 0.5 and R = q, G = V, B = p.
  const double h = (H == 360 ? 0 : H) / 60;
  const int i = int(h);
  const double f = h - i;
  const double p = V * (1 - S), q = V * (1 - S * f), t = V * (1 - S * (1 - f));
  switch (i) {
    case 0:
      R = V, G = t, B = p;
      break;
    case 1:
      R = q, G = V, B = p;
      break;
    case 2:
      R = p, G = V, B = t;
      break;
    case 3:
      R = p, G = q, B = V;
      break;
    case 4:
      R = t, G = p, B = V;
      break;
    default:
      R = V, G = p, B = q;
      break;
  }
}

void TColorHelper::ColorToHSV(TAlphaColor Color, double& H, double& S, double& V) {
  RGBToHSV((Color >> 16) & 0xFF, (Color >> 8) & 0xFF, Color & 0xFF, H, S, V);
}

TAlphaColor TColorHelper::HSVToColor(double H, double S, double V) {
  double r = 0, g = 0, b = 0;
  HSVtoRGB(H, S, V, r, g, b);
  auto byte = [](double x) { return TAlphaColor(std::clamp(int(x), 0, 255)); };
  return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

bool TColorHelper::IsDarkColor(TAlphaColor Color) {
  const double r = (Color >> 16) & 0xFF, g = (Color >> 8) & 0xFF, b = Color & 0xFF;
  // Dark means luma below 127.5: grey 0x7F is dark, 0x80 is not.
  return 1 - (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.5;
}

TAlphaColor TColorHelper::CalcBestColor(const QImage* ABitmap) {
  if (!ABitmap) return 0;
  constexpr TAlphaColor KWhite = 0xFFFFFFFF;
  const int w = ABitmap->width(), h = ABitmap->height();
  if (w > KMaxBestColorWidth || w <= 0 || h <= 0) return KWhite;
  const QImage image = ABitmap->format() == QImage::Format_ARGB32
                           ? *ABitmap
                           : ABitmap->convertToFormat(QImage::Format_ARGB32);
  const size_t total = size_t(w) * size_t(h);
  auto sample = [&](size_t AIndex, double& H, double& S, double& V) {
    const QRgb px = reinterpret_cast<const QRgb*>(
        image.constScanLine(int(AIndex / size_t(w))))[AIndex % size_t(w)];
    ColorToHSV(TAlphaColor(px), H, S, V);
  };
  std::vector<double> buckets(361, 0.0);
  double H = 0, S = 0, V = 0;
  for (size_t i = 0; i < total; i += KSampleStep) {
    sample(i, H, S, V);
    if (std::isnan(H)) continue;
    // S is at most 1 and V at most 255, so the 0.1 threshold drops only near-greys and
    // near-blacks.
    const double weight = S * V;
    if (weight >= 0.1) buckets[size_t(std::nearbyint(H))] += weight;  // halves to even
  }
  int peak = 2;
  double best = -1;
  // Window k to k + 4 wraps past 359 and its centre k + 2 becomes the peak; ties within 1e-6 go to
  // the heavier centre bucket. Weight spread over buckets 10 to 14, each nonzero, gives peak 12.
  for (int k = 0; k < 360; ++k) {
    double sum = 0;
    for (int j = 0; j < 5; ++j) sum += buckets[size_t((k + j) % 360)];
    const int centre = (k + 2) % 360;
    if (k == 0 || sum > best ||
        (std::fabs(sum - best) < 1e-6 && buckets[size_t(centre)] > buckets[size_t(peak)])) {
      best = sum;
      peak = centre;
    }
  }
  size_t count = 0;
  double sumS = 0, sumV = 0;
  // Averages S and V over the samples near the peak that pass the same threshold.
  for (size_t i = 0; i < total; i += KSampleStep) {
    sample(i, H, S, V);
    if (std::isnan(H)) continue;
    const int d = std::abs((int(H) - peak + 2) % 360);
    if (d < 5 && S * V >= 0.1) {
      ++count;
      sumS += S;
      sumV += V;
    }
  }
  // No sample near the peak, or averages near zero, give white.
  if (count == 0 || (sumV + sumS) / double(count) < 0.0004) return KWhite;
  return HSVToColor(peak, sumS / double(count), sumV / double(count));
}

TAlphaColor TColorHelper::AdjustOverlayColor(TAlphaColor Color, TAlphaColor DefaultColor) {
  // A zero colour yields opaque mid grey.
  if (Color == 0) return 0xFF7F7F7F;
  double h, s, v, dh, ds, dv;
  ColorToHSV(Color, h, s, v);
  ColorToHSV(DefaultColor, dh, ds, dv);
  // Keeps hue and saturation; v = 200 with dv = 120 gives V = 160. Alpha becomes opaque.
  return HSVToColor(h, s, std::max(0.8 * v, dv));
}

void TColorHelper::FastBlur(QImage& Dst, int radius, int Passes) {
  if (radius <= 0 || Passes <= 0 || Dst.isNull()) return;
  EnsureArgb32(Dst);
  const int w = Dst.width(), h = Dst.height();
  // Radius 2 gives 65536 / 5 = 13107.2, rounded to 13107.
  const int32_t weight = int32_t(std::lround(65536.0 / (2 * radius + 1)));
  std::vector<int32_t> prefix;
  for (int y = 0; y < h; ++y) BlurLine(Dst.scanLine(y), w, radius, Passes, weight, prefix);
  std::vector<uint8_t> columns(size_t(w) * size_t(h) * 4);
  // The transposed copy has no padding: each column of Dst becomes a row of h pixels.
  const size_t stride = size_t(h) * 4;
  Transpose(Dst.constBits(), w, h, size_t(Dst.bytesPerLine()), columns.data(), stride);
  for (int x = 0; x < w; ++x)
    BlurLine(columns.data() + size_t(x) * stride, h, radius, Passes, weight, prefix);
  Transpose(columns.data(), h, w, stride, Dst.bits(), size_t(Dst.bytesPerLine()));
}

QImage TColorHelper::createBlurredImage(const QImage& input, int radius, int blurResampleSize) {
  if (blurResampleSize < 1 || input.height() <= 0)
    throw EKVXException::CreateFmt("createBlurredImage: resample size %d, height %d",
                                   blurResampleSize, input.height());
  // A 200 by 101 input with factor 4: height 25 rounds down to 24, width 47 + 2 = 49 rounds down
  // to 48, a multiple of 4.
  int height = (input.height() / blurResampleSize) & ~1;
  if (height <= 0) height = 2;
  int width = (int(double(height) * input.width() / input.height()) + 2) & ~3;
  if (width <= 0) width = 4;
  QImage out(width, height, QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, width, height), input);
  }
  FastBlur(out, radius, 3);
  return out;
}

void TColorHelper::Grayscale(QImage& ABitmap, TAlphaColor AColor) {
  if (ABitmap.isNull()) return;
  EnsureArgb32(ABitmap);
  const TAlphaColor half = (AColor & 0xFF000000u) | (((AColor >> 16) & 0xFF) / 2) << 16 |
                           (((AColor >> 8) & 0xFF) / 2) << 8 | ((AColor & 0xFF) / 2);
  const int tr = int((half >> 16) & 0xFF), tg = int((half >> 8) & 0xFF), tb = int(half & 0xFF);
  for (int y = 0; y < ABitmap.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(ABitmap.scanLine(y));
    for (int x = 0; x < ABitmap.width(); ++x) {
      const QRgb px = row[x];
      if (qAlpha(px) == 0) continue;
      const int gray = int(std::lround(0.299 * qRed(px) + 0.587 * qGreen(px) + 0.114 * qBlue(px)));
      // half is zero only for a transparent AColor with channels of at most 1, giving plain grey;
      // otherwise AColor 0xFFFF0000 on grey 200 gives (227, 100, 100).
      if (half != 0) {
        const int g = gray / 2;
        row[x] = qRgba(tr + g, tg + g, tb + g, qAlpha(px));
      } else {
        row[x] = qRgba(gray, gray, gray, qAlpha(px));
      }
    }
  }
}

// A null list or an unknown name does nothing.
void TColorHelper::Grayscale(TKVXImageList* AList, const std::string& ABitmap, TAlphaColor AColor) {
  if (!AList) return;
  if (QImage* image = AList->Find(ABitmap)) Grayscale(*image, AColor);
}

void TColorHelper::Grayscale(TKVXImageList* AList, const std::vector<std::string>& ABitmaps,
                             TAlphaColor AColor) {
  for (const std::string& name : ABitmaps) Grayscale(AList, name, AColor);
}

}  // namespace kvx
