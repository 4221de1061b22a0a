// The colour helper's conversions, dominant colour, blur and greyscale.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "KVXStyleTestSupport.h"
#include "ui/style/KVXFmxColorHelper.h"

namespace kvx::test {
namespace {

// Builds a uniform ARGB32 image so that each expected result depends on a single pixel value.
QImage Filled(int AWidth, int AHeight, QRgb AColor) {
  QImage image(AWidth, AHeight, QImage::Format_ARGB32);
  image.fill(AColor);
  return image;
}

// The window sum the blur stands for, computed the slow way: clamp each index, add the window.
void PlainBlur(QImage& AImage, int ARadius, int APasses) {
  // The weight per sample in 16.16 fixed point is one over the window width. For radius 2 the
  // window holds 5 samples, and 65536 / 5 rounds to 13107. Five samples of 255 sum to 1275, and
  // 1275 * 13107 >> 16 is 254, not 255, so FastBlur has to truncate in exactly the same way to
  // compare equal.
  const int32_t w = int32_t(std::lround(65536.0 / (2 * ARadius + 1)));
  auto blur = [&](bool ARows) {
    // The row pass walks each row along x and the column pass walks each column along y, so lines
    // and length swap.
    const int lines = ARows ? AImage.height() : AImage.width();
    const int length = ARows ? AImage.width() : AImage.height();
    for (int line = 0; line < lines; ++line)
      for (int pass = 0; pass < APasses; ++pass) {
        // Each pass copies the line first, so the window reads the previous pass's values and not
        // the ones already written in this pass.
        std::vector<QRgb> src(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
          src[size_t(i)] = ARows ? AImage.pixel(i, line) : AImage.pixel(line, i);
        for (int i = 0; i < length; ++i) {
          int sum[4] = {};
          for (int k = -ARadius; k <= ARadius; ++k) {
            // Indices past either end repeat the edge pixel: at i = 0 with radius 2, k = -2 and k
            // = -1 both read src[0].
            const QRgb p = src[size_t(std::clamp(i + k, 0, length - 1))];
            sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
          }
          // The min keeps a channel within a byte when w was rounded up.
          auto c = [&](int s) { return std::min(255, int((int64_t(s) * w) >> 16)); };
          // The sums are kept as alpha, red, green, blue, while qRgba takes red, green, blue,
          // alpha, so sum[0] goes last.
          const QRgb out = qRgba(c(sum[1]), c(sum[2]), c(sum[3]), c(sum[0]));
          ARows ? AImage.setPixel(i, line, out) : AImage.setPixel(line, i, out);
        }
      }
  };
  // Every row pass runs before any column pass, and the fast blur is held to that same order.
  blur(true);
  blur(false);
}

TEST(FmxColorHelperTest, ConversionsAndOverlayEdgeCases) {
  double h, s, v, r, g, b;
  TColorHelper::RGBToHSV(0, 0, 0, h, s, v);
  EXPECT_TRUE(std::isnan(h));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(v, 0);
  // The outputs are preset to -1 so that a call which writes nothing would show up as a sum of -3.
  r = g = b = -1;
  TColorHelper::HSVtoRGB(h, s, v, r, g, b);
  EXPECT_EQ(r + g + b, 0);

  struct TCase {
    TAlphaColor Color;
    double H, S, V;
  };
  // V is on the 0 to 255 scale. For 0x804020: max 128, min 32, S = 96 / 128 = 0.75 and H = 60 *
  // (64 - 32) / 96 = 20. The colour's alpha plays no part, and the round trip comes back opaque.
  for (const TCase& c : {TCase{0xFFFF0000, 0, 1, 255}, TCase{0xFF00FF00, 120, 1, 255},
                         TCase{0xFF0000FF, 240, 1, 255}, TCase{0xFFFF00FF, 300, 1, 255},
                         TCase{0x00804020, 20, 0.75, 128}}) {
    TColorHelper::ColorToHSV(c.Color, h, s, v);
    EXPECT_DOUBLE_EQ(h, c.H) << std::hex << c.Color;
    EXPECT_DOUBLE_EQ(s, c.S);
    EXPECT_DOUBLE_EQ(v, c.V);
    EXPECT_EQ(TColorHelper::HSVToColor(h, s, v), c.Color | 0xFF000000u);
  }
  r = g = b = -1;
  TColorHelper::HSVtoRGB(400, 1, 255, r, g, b);  // a hue outside the circle leaves them
  EXPECT_EQ(r, -1);

  // The dark threshold lies between grey 0x7F and grey 0x80.
  EXPECT_FALSE(TColorHelper::IsDarkColor(0xFF808080));
  EXPECT_TRUE(TColorHelper::IsDarkColor(0xFF7F7F7F));
  // A zero colour gives mid grey whatever the default is.
  for (TAlphaColor x : {0u, 0xFFFFFFFFu, 0xFF123456u})
    EXPECT_EQ(TColorHelper::AdjustOverlayColor(0, x), 0xFF7F7F7Fu);
  // Value: the larger of 0.8 V and the default's V.
  EXPECT_EQ(TColorHelper::AdjustOverlayColor(0xFFFF0000, 0xFF000000), 0xFFCC0000u);
  // Red's 0.8 V is 204, but 0xEE has V 238, so the red comes back at 238.
  EXPECT_EQ(TColorHelper::AdjustOverlayColor(0xFFFF0000, 0xFFEEEEEE), 0xFFEE0000u);
}

TEST(FmxColorHelperTest, BestColorOfPictures) {
  struct TCase {
    const char* What;
    QImage Image;
    TAlphaColor Expected;
  };
  // The left 30 columns are green and the other 70 are blue.
  QImage halves = Filled(100, 40, 0xFF0000FF);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x) halves.setPixel(x, y, 0xFF00C000);
  const TCase cases[] = {
      {"grey has no hue", Filled(64, 64, 0xFF808080), 0xFFFFFFFF},
      {"pure red", Filled(64, 64, 0xFFFF0000), 0xFFFF0000},
      {"mean value of the samples", Filled(50, 50, 0xFF800000), 0xFF800000},
      {"too wide", Filled(5000, 2, 0xFFFF0000), 0xFFFFFFFF},
      {"larger share wins", halves, 0xFF0000FF},
      {"empty", QImage(), 0xFFFFFFFF},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TColorHelper::CalcBestColor(&c.Image), c.Expected) << c.What;
  // A null image gives 0, unlike an empty image, which gives white.
  EXPECT_EQ(TColorHelper::CalcBestColor(nullptr), 0u);
}

TEST(FmxColorHelperTest, FastBlurEqualsThePlainWindowSum) {
  // A fixed seed makes the random pixels repeat from run to run; each 32-bit value also sets
  // alpha.
  std::mt19937 random(7);
  QImage source(37, 23, QImage::Format_ARGB32);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) source.setPixel(x, y, random());
  // Radius 30 makes a 61-sample window, wider than the 37 by 23 image, so the clamping covers most
  // of the window.
  for (auto [radius, passes] : {std::pair{1, 1}, {2, 3}, {5, 2}, {30, 3}}) {
    QImage fast = source, plain = source;
    TColorHelper::FastBlur(fast, radius, passes);
    PlainBlur(plain, radius, passes);
    EXPECT_EQ(fast, plain) << radius << " " << passes;
  }
  QImage unchanged = source;
  // Radius 0 leaves the image untouched whatever the pass count.
  TColorHelper::FastBlur(unchanged, 0, 3);
  EXPECT_EQ(unchanged, source);

  QImage dot = Filled(5, 5, 0xFF000000);
  dot.setPixel(2, 2, 0xFFFFFFFF);
  // Row pass: 255 * 21845 >> 16 = 84. Column pass: 84 * 21845 >> 16 = 27. Within 2 of 255 / 9 =
  // 28.3.
  TColorHelper::FastBlur(dot, 1, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
      EXPECT_NEAR(qRed(dot.pixel(x, y)), inside ? 255 / 9.0 : 0, 2) << x << "," << y;
    }
}

TEST(FmxColorHelperTest, BlurredThumbnailSizes) {
  EnsureQtApplication();
  EXPECT_EQ(TColorHelper::createBlurredImage(Filled(1920, 1080, 0xFF336699), 10, 10).size(),
            QSize(192, 108));
  EXPECT_EQ(TColorHelper::createBlurredImage(Filled(3, 3, 0xFF336699), 2, 10).size(), QSize(4, 2));
  // Both a zero last argument and an empty source raise.
  EXPECT_THROW(TColorHelper::createBlurredImage(Filled(10, 10, 0), 1, 0), EKVXException);
  EXPECT_THROW(TColorHelper::createBlurredImage(QImage(), 1, 1), EKVXException);
}

TEST(FmxColorHelperTest, GrayscaleMixesWithHalfTheTint) {
  struct TCase {
    const char* What;
    QRgb Pixel;
    TAlphaColor Tint;
    QRgb Expected;
  };
  // For the pixel (200, 100, 50) the grey is 124, and half of it is 62. The tint 0x204060 halves
  // to 16, 32, 48.
  const TCase cases[] = {
      {"no tint", qRgba(200, 100, 50, 255), 0, qRgba(124, 124, 124, 255)},
      {"tint halves then adds half the grey", qRgba(200, 100, 50, 128), 0xFF204060,
       qRgba(16 + 62, 32 + 62, 48 + 62, 128)},
      {"transparent pixels stay", qRgba(200, 100, 50, 0), 0xFF204060, qRgba(200, 100, 50, 0)},
      {"opaque black tint still mixes", qRgba(200, 100, 50, 255), 0xFF000000,
       qRgba(62, 62, 62, 255)},
  };
  for (const TCase& c : cases) {
    QImage image = Filled(2, 2, c.Pixel);
    TColorHelper::Grayscale(image, c.Tint);
    EXPECT_EQ(image.pixel(1, 1), c.Expected) << c.What;
  }
  // Only the named entry "a" is greyed. The unknown name "missing" and the null list raise
  // nothing, and "b" keeps its colours.
  TKVXImageList list;
  list.Add("a", Filled(2, 2, qRgba(200, 100, 50, 255)));
  list.Add("b", Filled(2, 2, qRgba(200, 100, 50, 255)));
  TColorHelper::Grayscale(&list, std::vector<std::string>{"a", "missing"}, 0);
  TColorHelper::Grayscale(nullptr, "a", 0);
  EXPECT_EQ(list.Find("a")->pixel(0, 0), qRgba(124, 124, 124, 255));
  EXPECT_EQ(list.Find("b")->pixel(0, 0), qRgba(200, 100, 50, 255));
}

}  // namespace
}  // namespace kvx::test
