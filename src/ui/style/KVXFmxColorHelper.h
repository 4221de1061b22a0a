#pragma once
// Colour and picture computations of the views: RGB and HSV, dark colours, the dominant colour of
// a picture, overlay colours, a constant-cost box blur, blurred thumbnails and greyscale. Pictures
// are QImage in Format_ARGB32 (others are converted); colours are AARRGGBB. Main thread only (no
// state; any thread may call it on pictures it owns).

#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "ui/style/KVXStyleFile.h"

namespace kvx {

// Named pictures, as image lists hold them.
class TKVXImageList {
 public:
  void Add(std::string AName, QImage AImage);
  QImage* Find(std::string_view AName);
  size_t Count() const { return FItems.size(); }

 private:
  std::vector<std::pair<std::string, QImage>> FItems;
};

class TColorHelper {
 public:
  // H in degrees [0, 360) or NaN for greys; S in [0, 1]; V and R, G, B in [0, 255].
  static void RGBToHSV(double R, double G, double B, double& H, double& S, double& V);
  // Outputs stay untouched for a hue outside [0, 360].
  static void HSVtoRGB(double H, double S, double V, double& R, double& G, double& B);
  static void ColorToHSV(TAlphaColor Color, double& H, double& S, double& V);
  static TAlphaColor HSVToColor(double H, double S, double V);
  static bool IsDarkColor(TAlphaColor Color);
  // The dominant hue of every 23rd pixel; opaque white when there is none (or when the picture
  // is wider than 4096 pixels); 0 for no picture.
  static TAlphaColor CalcBestColor(const QImage* ABitmap);
  static TAlphaColor AdjustOverlayColor(TAlphaColor Color, TAlphaColor DefaultColor);
  // Box blur of width 2 radius + 1, rows then columns, Passes times each; edges repeat.
  static void FastBlur(QImage& Dst, int radius, int Passes);
  // A copy scaled down by blurResampleSize and blurred (3 passes). Raises EKVXException for a
  // resample size below 1 or an empty input.
  static QImage createBlurredImage(const QImage& input, int radius, int blurResampleSize);
  static void Grayscale(QImage& ABitmap, TAlphaColor AColor);
  static void Grayscale(TKVXImageList* AList, const std::string& ABitmap, TAlphaColor AColor);
  static void Grayscale(TKVXImageList* AList, const std::vector<std::string>& ABitmaps,
                        TAlphaColor AColor);
};

}  // namespace kvx
