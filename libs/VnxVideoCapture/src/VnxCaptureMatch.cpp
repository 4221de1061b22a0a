/*
 * Picks, from a camera's capability list, the entry closest to a wanted size and frame rate by
 * pairwise comparison. A running best starts at the first entry and is replaced only when a later
 * one wins on size, then on rate when sizes tie, then on pixel format.
 */
#include "VnxCaptureMatch.h"

namespace kvx::capture {

namespace {

int64_t Area(const TVnxCapability& ACap) { return static_cast<int64_t>(ACap.Width) * ACap.Height; }

int FormatRank(TVnxVideoType AType) {
  switch (AType) {
    case TVnxVideoType::NV12:
    case TVnxVideoType::I420:
      return 0;
    case TVnxVideoType::YUY2:
      return 1;
    case TVnxVideoType::MJPEG:
      return 2;
    default:
      return 3;
  }
}

// True when A is the better size for the wish than B.
bool BetterSize(const TVnxCapability& A, const TVnxCapability& B, const TVnxCapability& AWanted) {
  bool coversA = A.Width >= AWanted.Width && A.Height >= AWanted.Height;
  bool coversB = B.Width >= AWanted.Width && B.Height >= AWanted.Height;
  if (coversA != coversB) return coversA;
  // For a wanted 640x480, 800x600 (480000 pixels) beats 1280x720 (921600) when both cover it; when
  // neither covers, the larger area wins.
  if (Area(A) != Area(B)) return coversA ? Area(A) < Area(B) : Area(A) > Area(B);
  if (A.Width != B.Width) return coversA ? A.Width < B.Width : A.Width > B.Width;
  return false;
}

bool BetterRate(int32_t A, int32_t B, int32_t AWanted) {
  bool reachesA = A >= AWanted;
  bool reachesB = B >= AWanted;
  if (reachesA != reachesB) return reachesA;
  // With 30 wanted, 30 beats 60 since both reach it, and 24 beats 15 since neither does.
  return reachesA ? A < B : A > B;
}

}  // namespace

int32_t BestMatch(const std::vector<TVnxCapability>& ACapabilities, const TVnxCapability& AWanted) {
  int32_t best = -1;
  for (size_t i = 0; i < ACapabilities.size(); ++i) {
    const TVnxCapability& cap = ACapabilities[i];
    if (best < 0) {
      best = static_cast<int32_t>(i);
      continue;
    }
    const TVnxCapability& was = ACapabilities[static_cast<size_t>(best)];
    bool better;
    // Size decides only when one side is strictly better, and every step needs a strict win, so
    // equal entries keep the earlier index.
    if (BetterSize(cap, was, AWanted) || BetterSize(was, cap, AWanted)) {
      better = BetterSize(cap, was, AWanted);
    } else if (cap.MaxFps != was.MaxFps) {
      better = BetterRate(cap.MaxFps, was.MaxFps, AWanted.MaxFps);
    } else {
      better = FormatRank(cap.VideoType) < FormatRank(was.VideoType);
    }
    if (better) best = static_cast<int32_t>(i);
  }
  return best;
}

}  // namespace kvx::capture
