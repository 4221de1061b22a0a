/*
 * Scans /dev for videoN nodes and keeps those whose capabilities include capture and streaming.
 * Each kept node gets a name, a unique id and a USB product id, in node-number order. Format
 * reading walks the pixel formats, then the sizes for each format, then the frame rates for each
 * size, all through the I/O seam. Each list is capped, so a driver that never reports its end
 * cannot loop forever. Stepwise and continuous ranges become the standard sizes and rates that
 * fall inside them, plus the top of the range.
 */
#include "VnxV4L2Devices.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace kvx::capture {

namespace {

// Limits against a driver that never ends a list.
constexpr uint32_t KMaxFormats = 64;
constexpr uint32_t KMaxSizes = 256;
constexpr uint32_t KMaxIntervals = 64;

// Sizes and rates offered from a stepwise or continuous range.
constexpr std::pair<uint32_t, uint32_t> KStandardSizes[] = {
    {160, 120},  {320, 240},  {352, 288},  {640, 360},   {640, 480},   {800, 600},   {960, 540},
    {1024, 768}, {1280, 720}, {1280, 960}, {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
// Frame rates in frames per second, kept from a range only when they fall within it.
constexpr uint32_t KStandardRates[] = {5, 10, 15, 20, 24, 25, 30, 50, 60};

// Driver texts: fixed-size fields that may lack their terminator; anything but printable ASCII
// and whole UTF-8 characters becomes "?".
std::string FieldText(const uint8_t* AField, size_t ASize) {
  // strnlen stops at ASize, so a field without a terminator is read only up to its end.
  size_t n = strnlen(reinterpret_cast<const char*>(AField), ASize);
  std::string text;
  for (size_t i = 0; i < n;) {
    uint8_t c = AField[i];
    // The lead byte gives the UTF-8 sequence length; a stray continuation byte, or a byte of 0xF8
    // or above, gives 0, which is never whole.
    size_t len = c < 0x80             ? 1
                 : (c & 0xE0) == 0xC0 ? 2
                 : (c & 0xF0) == 0xE0 ? 3
                 : (c & 0xF8) == 0xF0 ? 4
                                      : 0;
    // A single byte must be printable, so controls below 0x20 and 0x7F fail; a sequence that runs
    // past the text's end also fails.
    bool whole = len > 0 && i + len <= n && (len > 1 || c >= 0x20) && c != 0x7F;
    for (size_t k = 1; whole && k < len; ++k) whole = (AField[i + k] & 0xC0) == 0x80;
    // Lead bytes 0xC0 and 0xC1 would form overlong two-byte sequences, so they are refused.
    if (whole && len == 2) whole = c >= 0xC2;
    if (whole) {
      text.append(reinterpret_cast<const char*>(AField + i), len);
      i += len;
    } else {
      // One bad byte gives one '?', and scanning resumes at the next byte, so the trailing bytes
      // of a broken sequence are judged on their own.
      text += '?';
      ++i;
    }
  }
  return text;
}

// "video12" -> 12, else -1.
int NodeNumber(const std::string& AName) {
  // At most seven digits follow "video", so the number fits an int; "video" alone and "video1a"
  // give -1.
  if (AName.size() <= 5 || AName.compare(0, 5, "video") != 0 || AName.size() > 12) return -1;
  int number = 0;
  for (size_t i = 5; i < AName.size(); ++i) {
    if (AName[i] < '0' || AName[i] > '9') return -1;
    number = number * 10 + (AName[i] - '0');
  }
  return number;
}

bool IsHex4(const std::string& AText) {
  return AText.size() == 4 &&
         std::all_of(AText.begin(), AText.end(), [](char c) { return std::isxdigit(c) != 0; });
}

std::vector<std::pair<uint32_t, uint32_t>> SizesOf(IVnxV4L2Io& AIo, int AFd, uint32_t AFormat) {
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (uint32_t i = 0; i < KMaxSizes; ++i) {
    v4l2_frmsizeenum size{};
    size.index = i;
    size.pixel_format = AFormat;
    // Enumeration ends at the first failing index, which is how drivers mark the end of the list.
    if (AIo.Ioctl(AFd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
    if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      sizes.emplace_back(size.discrete.width, size.discrete.height);
      continue;
    }
    const v4l2_frmsize_stepwise& s = size.stepwise;
    // A step of zero is taken as one, so the modulo below never divides by zero.
    uint32_t stepW = std::max<uint32_t>(s.step_width, 1),
             stepH = std::max<uint32_t>(s.step_height, 1);
    for (auto [w, h] : KStandardSizes) {
      // A standard size is kept only when it lies inside the range and on the step grid counted
      // from the minimum. For example, with a minimum of 160 and a step of 16, width 1280 is kept
      // because 1120 is 70 steps.
      if (w >= s.min_width && w <= s.max_width && h >= s.min_height && h <= s.max_height &&
          (w - s.min_width) % stepW == 0 && (h - s.min_height) % stepH == 0)
        sizes.emplace_back(w, h);
    }
    // The largest size of the range is always added, so it appears twice when it is also a
    // standard size.
    sizes.emplace_back(s.max_width, s.max_height);
    break;  // a range is the only entry
  }
  return sizes;
}

uint32_t Rate(const v4l2_fract& AInterval) {
  if (AInterval.numerator == 0 || AInterval.denominator == 0) return 0;
  // Frames per second from an interval in seconds, rounded to the nearest whole number: 1/30 gives
  // 30, and 1001/30000 gives 30500/1001 = 30.
  return (AInterval.denominator + AInterval.numerator / 2) / AInterval.numerator;
}

std::vector<uint32_t> RatesOf(IVnxV4L2Io& AIo, int AFd, uint32_t AFormat, uint32_t AW,
                              uint32_t AH) {
  std::vector<uint32_t> rates;
  for (uint32_t i = 0; i < KMaxIntervals; ++i) {
    v4l2_frmivalenum interval{};
    interval.index = i;
    interval.pixel_format = AFormat;
    interval.width = AW;
    interval.height = AH;
    if (AIo.Ioctl(AFd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) break;
    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      if (uint32_t rate = Rate(interval.discrete)) rates.push_back(rate);
      continue;
    }
    // The shortest interval gives the fastest rate. Standard rates are kept from slowest up to but
    // not including fastest, and fastest is added after them; min 1/30 and max 1/5 give 5, 10, 15,
    // 20, 24, 25, 30.
    uint32_t fastest = Rate(interval.stepwise.min), slowest = Rate(interval.stepwise.max);
    for (uint32_t rate : KStandardRates)
      if (rate >= slowest && rate < fastest) rates.push_back(rate);
    if (fastest) rates.push_back(fastest);
    break;
  }
  // A camera that does not say its rates still offers the size.
  if (rates.empty()) rates.push_back(0);
  return rates;
}

}  // namespace

// JPEG and MJPEG both map to MJPEG; every format not listed maps to Any, which ReadFormats drops.
TVnxVideoType VideoTypeOf(uint32_t APixelFormat) {
  switch (APixelFormat) {
    case V4L2_PIX_FMT_YUYV:
      return TVnxVideoType::YUY2;
    case V4L2_PIX_FMT_NV12:
      return TVnxVideoType::NV12;
    case V4L2_PIX_FMT_YUV420:
      return TVnxVideoType::I420;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
      return TVnxVideoType::MJPEG;
    default:
      return TVnxVideoType::Any;
  }
}

std::vector<TVnxV4L2Device> ListCameras(IVnxV4L2Io& AIo) {
  std::map<int, std::string> nodes;
  // A map keyed by node number puts video2 before video10, which sorting by name would not.
  for (const std::string& name : AIo.ListDirectory("/dev"))
    if (int number = NodeNumber(name); number >= 0) nodes[number] = name;

  // udev's stable names, by the node they point at.
  std::map<std::string, std::string> byId;
  std::vector<std::string> links = AIo.ListDirectory("/dev/v4l/by-id");
  // Sorting makes the choice fixed when several links point at one node: emplace keeps the first
  // link in name order.
  std::sort(links.begin(), links.end());
  for (const std::string& link : links) {
    std::string target = AIo.ResolvePath("/dev/v4l/by-id/" + link);
    // Keyed by the resolved target, so a node's resolved path can find its link.
    if (!target.empty()) byId.emplace(target, link);
  }

  std::vector<TVnxV4L2Device> cameras;
  std::map<std::string, int> seen;
  for (const auto& [number, name] : nodes) {
    std::string path = "/dev/" + name;
    int fd = AIo.Open(path);
    if (fd < 0) continue;
    v4l2_capability cap{};
    // The node is closed right after the query; the capture module opens it again later.
    bool ok = AIo.Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    AIo.Close(fd);
    if (!ok) continue;
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone, while capabilities
    // covers the whole device, so another node of a camera is not taken for a capture node.
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) continue;

    TVnxV4L2Device camera;
    camera.Path = path;
    camera.Name = FieldText(cap.card, sizeof cap.card);
    std::string real = AIo.ResolvePath(path);
    // A node path that does not resolve is looked up as it stands.
    if (auto it = byId.find(real.empty() ? path : real); it != byId.end())
      camera.UniqueId = it->second;
    else
      camera.UniqueId = FieldText(cap.bus_info, sizeof cap.bus_info);
    // The path is used when both the link and the bus text are empty. With duplicates, the second
    // node with id usb-1 becomes usb-1#2 and the third becomes usb-1#3, in node order.
    if (camera.UniqueId.empty()) camera.UniqueId = path;
    // Two nodes of one device can share a bus position; the later ones get a number.
    if (int count = ++seen[camera.UniqueId]; count > 1)
      camera.UniqueId += "#" + std::to_string(count);

    // The parent of the node's sysfs device folder is read for idVendor and idProduct; ProductId
    // stays empty unless both read as exactly four hex digits.
    std::string usb = "/sys/class/video4linux/" + name + "/device/../";
    std::string vendor = AIo.ReadLine(usb + "idVendor"), product = AIo.ReadLine(usb + "idProduct");
    if (IsHex4(vendor) && IsHex4(product)) camera.ProductId = vendor + ":" + product;
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

std::optional<TVnxV4L2Device> FindCamera(IVnxV4L2Io& AIo, const std::string& AUniqueId) {
  // Each lookup rescans and opens every node, so it reflects what is plugged in at that moment.
  for (TVnxV4L2Device& camera : ListCameras(AIo))
    if (camera.UniqueId == AUniqueId) return std::move(camera);
  return std::nullopt;
}

std::vector<TVnxV4L2Format> ReadFormats(IVnxV4L2Io& AIo, int AFd) {
  std::vector<TVnxV4L2Format> formats;
  for (uint32_t i = 0; i < KMaxFormats; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (AIo.Ioctl(AFd, VIDIOC_ENUM_FMT, &desc) != 0) break;
    TVnxVideoType type = VideoTypeOf(desc.pixelformat);
    // Formats that libv4l marks as emulated are skipped, as are formats the converter does not
    // take.
    if (type == TVnxVideoType::Any || (desc.flags & V4L2_FMT_FLAG_EMULATED)) continue;
    for (auto [w, h] : SizesOf(AIo, AFd, desc.pixelformat)) {
      // Sizes of zero or larger than KMaxFrameSide are dropped before any rate query.
      if (w == 0 || h == 0 || w > uint32_t(KMaxFrameSide) || h > uint32_t(KMaxFrameSide)) continue;
      for (uint32_t rate : RatesOf(AIo, AFd, desc.pixelformat, w, h)) {
        TVnxV4L2Format format;
        // Rates above 1000 are capped at 1000, and the last capability field is false for every
        // entry.
        format.Capability = {static_cast<int32_t>(w), static_cast<int32_t>(h),
                             static_cast<int32_t>(std::min<uint32_t>(rate, 1000)), type, false};
        format.PixelFormat = desc.pixelformat;
        formats.push_back(format);
      }
    }
  }
  return formats;
}

std::vector<TVnxV4L2Format> ReadFormats(IVnxV4L2Io& AIo, const std::string& APath) {
  int fd = AIo.Open(APath);
  // A camera that does not open gives an empty list, the same as a camera with no usable formats.
  if (fd < 0) return {};
  std::vector<TVnxV4L2Format> formats = ReadFormats(AIo, fd);
  AIo.Close(fd);
  return formats;
}

}  // namespace kvx::capture
