/*
 * Turns the fake-camera description text into camera records and reads that text from the
 * environment. When the variable is unset, the default text is used. A camera whose field count,
 * busy marker, unique id or any format is wrong is dropped whole, while the other entries still
 * count.
 */
#include "VnxFakeDescription.h"

#include <charconv>
#include <cstdlib>

namespace kvx::capture {

namespace {

// Keeps empty pieces: "a;;b" gives "a", "", "b", and an empty text gives one empty piece.
std::vector<std::string_view> Split(std::string_view AText, char ASeparator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = AText.find(ASeparator, start);
    parts.push_back(AText.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The whole text must be a number within 1..AMax, so "30x", "0" and "-5" all fail.
bool Number(std::string_view AText, int32_t AMax, int32_t& AValue) {
  auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return error == std::errc() && end == AText.data() + AText.size() && AValue > 0 && AValue <= AMax;
}

bool ParseFormat(std::string_view AText, TVnxCapability& ACap) {
  size_t x = AText.find('x'), at = AText.find('@'), slash = AText.find('/');
  // For "640x480@30/NV12", x is 3, at is 7 and slash is 10, giving width "640", height "480", fps
  // "30" and type "NV12"; a "/" before the "@" is refused.
  if (x == std::string_view::npos || at == std::string_view::npos || at < x) return false;
  if (slash != std::string_view::npos && slash < at) return false;
  std::string_view type = slash == std::string_view::npos ? "I420" : AText.substr(slash + 1);
  std::string_view fps =
      AText.substr(at + 1, slash == std::string_view::npos ? slash : slash - at - 1);
  if (!Number(AText.substr(0, x), KMaxFrameSide, ACap.Width) ||
      !Number(AText.substr(x + 1, at - x - 1), KMaxFrameSide, ACap.Height) ||
      !Number(fps, 1000, ACap.MaxFps))
    return false;
  // Types are matched through VideoTypeName, so YUY2 must be written "YUYV", and an unknown name
  // refuses the format.
  for (TVnxVideoType known :
       {TVnxVideoType::I420, TVnxVideoType::NV12, TVnxVideoType::YUY2, TVnxVideoType::MJPEG}) {
    if (type != VideoTypeName(known)) continue;
    ACap.VideoType = known;
    return true;
  }
  return false;
}

}  // namespace

std::vector<TVnxFakeCamera> ParseFakeCameras(std::string_view ADescription) {
  std::vector<TVnxFakeCamera> cameras;
  if (ADescription.empty()) return cameras;
  for (std::string_view entry : Split(ADescription, ';')) {
    std::vector<std::string_view> fields = Split(entry, '|');
    // Four fields, or five with "busy" last, and a non-empty unique id are required.
    if (fields.size() < 4 || fields.size() > 5 || fields[1].empty()) continue;
    if (fields.size() == 5 && fields[4] != "busy") continue;
    TVnxFakeCamera camera{std::string(fields[0]),
                          std::string(fields[1]),
                          std::string(fields[2]),
                          {},
                          fields.size() == 5};
    bool ok = true;
    for (std::string_view format : Split(fields[3], ',')) {
      TVnxCapability cap;
      // With an empty formats field the one empty piece is skipped, giving a camera with no
      // formats; "640x480@30,," likewise keeps one format.
      if (format.empty()) continue;  // a camera may offer nothing
      // Once one format fails, ok stays false and the rest are not parsed, and the camera is
      // dropped.
      ok = ok && ParseFormat(format, cap);
      camera.Capabilities.push_back(cap);
    }
    if (ok) cameras.push_back(std::move(camera));
  }
  return cameras;
}

std::vector<TVnxFakeCamera> FakeCamerasFromEnvironment() {
  const char* text = std::getenv(KFakeCamerasVariable);
  return ParseFakeCameras(text ? text : KDefaultFakeCameras);
}

}  // namespace kvx::capture
