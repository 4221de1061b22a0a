// The V4L2 back end against a scripted camera: what it lists, what it chooses, what it makes of
// the camera's frames, and how it behaves when the camera is busy or goes away.
#include <gtest/gtest.h>
#include <libyuv/convert.h>
#include <turbojpeg.h>

#include <chrono>
#include <memory>
#include <thread>

#include "VnxCaptureTestSupport.h"
#include "VnxScriptedCamera.h"
#include "VnxVideoCaptureImpl.h"
#include "v4l2/VnxV4L2Backend.h"
#include "v4l2/VnxV4L2DeviceInfo.h"

namespace kvx::capture::testing {
namespace {

// Waits for a state another thread reaches (real time, generous limit).
bool Eventually(const std::function<bool()>& ACondition) {
  // Polls every millisecond and gives up with false after ten seconds of real time. A condition
  // that is already true returns at once.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A capture node with the given name whose default format list is YUYV 640x480 at 30 fps. Tests
// change the other fields case by case.
TScriptedNode Camera(const std::string& ANode, std::vector<TScriptedFormat> AFormats = {
                                                   {V4L2_PIX_FMT_YUYV, 640, 480, {30}}}) {
  TScriptedNode node;
  node.Node = ANode;
  node.Formats = std::move(AFormats);
  return node;
}

// Every back end made here shares FCamera. Nodes added or removed after creation are therefore
// still seen on later calls.
class VnxV4L2BackendTest : public ::testing::Test {
 protected:
  // Only errors pass the log filter unless a test lowers it. TearDown restores this so a verbose
  // test does not affect the next.
  void SetUp() override { SetMinLogSeverity(KLogError); }
  void TearDown() override {
    if (FCapture) FCapture->lpVtbl->Release(FCapture);
    SetMinLogSeverity(KLogError);
  }
  IVnxVideoCapture* Capture() {
    // Created on first use and kept for the test. The frame test adds nodes after this point, and
    // StartCapture must still find them.
    if (!FCapture) CreateVideoCapture(std::make_unique<TVnxV4L2Backend>(FCamera), &FCapture);
    return FCapture;
  }
  // Reads each listed device as name, id and product. NumberOfDevices is asked on every loop turn,
  // and each GetDeviceName must return 0.
  std::vector<std::array<std::string, 3>> Listed() {
    std::vector<std::array<std::string, 3>> listed;
    IVnxVideoCapture* c = Capture();
    for (uint32_t i = 0; i < c->lpVtbl->NumberOfDevices(c); ++i) {
      char name[64], id[64], product[16];
      EXPECT_EQ(
          c->lpVtbl->GetDeviceName(c, i, name, sizeof name, id, sizeof id, product, sizeof product),
          0);
      listed.push_back({name, id, product});
    }
    return listed;
  }

  std::shared_ptr<TScriptedCamera> FCamera = std::make_shared<TScriptedCamera>();
  IVnxVideoCapture* FCapture = nullptr;
  // Holds the log lines written during the test so Contains can check their text and, where given,
  // their severity.
  TCaptureLog FLog;
};

TEST_F(VnxV4L2BackendTest, ListsCaptureNodesWithStableIdsAfreshAtEachCall) {
  TScriptedNode linked = Camera("video0");
  linked.Card = "Acme Cam";
  linked.ByIdLink = "usb-Acme_Cam_123-video-index0";
  linked.UsbVendor = "046d";
  linked.UsbProduct = "0825";
  TScriptedNode metadata = Camera("video1");  // the same camera's metadata node
  // Metadata-capture and output-only nodes are not listed, so these six nodes give four rows.
  metadata.Caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  metadata.ByIdLink = "usb-Acme_Cam_123-video-index1";
  TScriptedNode platform = Camera("video10");
  platform.Card = std::string("Wide\x01\xff") + std::string(40, 'w');  // no terminator either
  platform.BusInfo = "platform:vivid-000";
  TScriptedNode twinA = Camera("video3"), twinB = Camera("video4");
  twinA.BusInfo = twinB.BusInfo = "pci-0000:03:00.0";
  TScriptedNode output = Camera("video2");
  output.Caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  for (auto& node : {linked, metadata, platform, twinA, twinB, output}) FCamera->AddNode(node);

  using TRow = std::array<std::string, 3>;
  std::string wide = "Wide??" + std::string(26, 'w');
  // Rows follow numeric node order: video10 comes after video4, not before video3. The by-id link
  // wins as the id, and the second node on a shared bus gets "#2".
  EXPECT_EQ(Listed(), (std::vector<TRow>{
                          {"Acme Cam", "usb-Acme_Cam_123-video-index0", "046d:0825"},
                          {"Scripted Camera", "pci-0000:03:00.0", ""},
                          {"Scripted Camera", "pci-0000:03:00.0#2", ""},
                          {wide, "platform:vivid-000", ""},
                      }));

  // Plugged in again on another node: the same id. A camera gone is gone at the next call.
  FCamera->RemoveNode("video0");
  FCamera->RemoveNode("video10");
  linked.Node = "video7";
  FCamera->AddNode(linked);
  // After the change video3, video4 and the replugged video7 remain, so the Acme row moves to the
  // end.
  std::vector<TRow> now = Listed();
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[2], (TRow{"Acme Cam", "usb-Acme_Cam_123-video-index0", "046d:0825"}));
  // Listing must leave no node open once each call returns.
  EXPECT_EQ(FCamera->Stats().OpenNow, 0);
}

TEST_F(VnxV4L2BackendTest, ChoosesByCoveringSizeThenReachedRateThenFormat) {
  TScriptedNode node = Camera("video0", {
                                            {V4L2_PIX_FMT_YUYV, 640, 480, {30, 15}},
                                            {V4L2_PIX_FMT_YUYV, 1280, 720, {10}},
                                            {V4L2_PIX_FMT_MJPEG, 1280, 720, {60, 30}},
                                            {V4L2_PIX_FMT_MJPEG, 1920, 1080, {30}},
                                            {V4L2_PIX_FMT_MJPEG, 320, 240, {30}},
                                            {V4L2_PIX_FMT_NV12, 640, 480, {30}},
                                            {V4L2_PIX_FMT_H264, 160, 120, {30}},  // not ours
                                        });
  node.BusInfo = "cam";
  FCamera->AddNode(node);
  TVnxV4L2DeviceInfo info(FCamera);
  // Each frame rate counts as its own capability and H264 is left out: 2 + 1 + 2 + 1 + 1 + 1 = 8.
  ASSERT_EQ(info.NumberOfCapabilities("cam"), 8);

  struct TCase {
    int32_t W, H, Fps;
    TVnxCapability Chosen;
  } cases[] = {
      {640, 480, 30, {640, 480, 30, TVnxVideoType::NV12}},       // NV12 before YUYV
      {640, 480, 20, {640, 480, 30, TVnxVideoType::NV12}},       // lowest rate reaching 20
      {640, 480, 12, {640, 480, 15, TVnxVideoType::YUY2}},       // 15 reaches 12
      {640, 360, 30, {640, 480, 30, TVnxVideoType::NV12}},       // smallest covering size
      {800, 600, 30, {1280, 720, 30, TVnxVideoType::MJPEG}},     // YUYV 720p stays at 10
      {1280, 720, 90, {1280, 720, 60, TVnxVideoType::MJPEG}},    // none reaches 90: the highest
      {1280, 720, 5, {1280, 720, 10, TVnxVideoType::YUY2}},      // the lowest rate first
      {4000, 3000, 30, {1920, 1080, 30, TVnxVideoType::MJPEG}},  // none covers: the largest
      {0, 0, 0, {320, 240, 30, TVnxVideoType::MJPEG}},           // the smallest of all
  };
  // The returned index must name the same capability that GetCapability lists, so choosing and
  // listing share one order. Example, 800x600@30: 1280x720 is the smallest covering size. YUYV
  // there only reaches 10, so MJPEG at its lowest rate reaching 30 wins.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + "@" + std::to_string(c.Fps));
    TVnxCapability best, listed;
    int32_t index = info.GetBestMatchedCapability("cam", {c.W, c.H, c.Fps}, best);
    ASSERT_GE(index, 0);
    EXPECT_EQ(best, c.Chosen);
    ASSERT_EQ(info.GetCapability("cam", static_cast<uint32_t>(index), listed), 0);
    EXPECT_EQ(listed, best);
  }
}

// A frame as the camera sends it and what the raw libraries make of it.
struct TFixture {
  const char* Name;
  uint32_t PixelFormat;
  int Width, Height;
  // Padding bytes the scripted driver adds after each line; only the YUYV fixture uses it.
  uint32_t ExtraLineBytes;
  std::vector<uint8_t> Bytes;
  std::vector<uint8_t> Expected;  // packed I420
};

// Repeatable bytes from a seed. Each step advances a 32-bit linear congruential generator,
// wrapping on overflow, and keeps its top byte.
std::vector<uint8_t> Noise(size_t ASize, uint32_t ASeed) {
  std::vector<uint8_t> bytes(ASize);
  for (uint8_t& b : bytes) {
    ASeed = ASeed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(ASeed >> 24);
  }
  return bytes;
}

// A packed I420 buffer: the Y plane, then U and V at half size rounded up. For 34x17 that is 578 +
// 2 * 17 * 9 = 884 bytes.
struct TI420 {
  int W, H, HalfW, HalfH;
  std::vector<uint8_t> Bytes;
  explicit TI420(int AW, int AH)
      : W(AW),
        H(AH),
        HalfW((AW + 1) / 2),
        HalfH((AH + 1) / 2),
        Bytes(static_cast<size_t>(W * H + 2 * HalfW * HalfH)) {}
  uint8_t* Y() { return Bytes.data(); }
  uint8_t* U() { return Y() + W * H; }
  uint8_t* V() { return U() + HalfW * HalfH; }
};

TFixture Yuyv(int AW, int AH, uint32_t AExtra) {
  // Two pixels share four bytes, plus the padding. At 64 wide with 16 extra that is 32 * 4 + 16 =
  // 144 bytes a line.
  int stride = (AW + 1) / 2 * 4 + static_cast<int>(AExtra);
  TFixture f{"YUYV", V4L2_PIX_FMT_YUYV, AW, AH, AExtra, Noise(stride * AH, 1), {}};
  TI420 out(AW, AH);
  // libyuv is given the padded stride, so the padding never reaches the expected picture.
  libyuv::YUY2ToI420(f.Bytes.data(), stride, out.Y(), AW, out.U(), out.HalfW, out.V(), out.HalfW,
                     AW, AH);
  // Independent of the library: luma is every other byte.
  EXPECT_EQ(out.Y()[AW + 1], f.Bytes[stride + 2]);
  f.Expected = std::move(out.Bytes);
  return f;
}

TFixture Nv12(int AW, int AH) {
  int halfH = (AH + 1) / 2;
  // A full Y plane, then one interleaved UV plane of AW bytes a row for half the rows, rounded up.
  // For 34x17 that is 34 * (17 + 9) = 884 bytes.
  TFixture f{"NV12", V4L2_PIX_FMT_NV12, AW, AH, 0, Noise(AW * (AH + halfH), 2), {}};
  TI420 out(AW, AH);
  libyuv::NV12ToI420(f.Bytes.data(), AW, f.Bytes.data() + AW * AH, AW, out.Y(), AW, out.U(),
                     out.HalfW, out.V(), out.HalfW, AW, AH);
  EXPECT_EQ(out.U()[1], f.Bytes[AW * AH + 2]);  // U is the even bytes of the chroma plane
  f.Expected = std::move(out.Bytes);
  return f;
}

// A JPEG of a smooth picture at the given subsampling, and the raw decoder's I420 of it.
TFixture Mjpeg(const char* AName, int AW, int AH, int ASubsamp) {
  // The three channels are plain ramps in x, y and x xor y.
  std::vector<uint8_t> rgb(static_cast<size_t>(AW * AH * 3));
  for (int y = 0; y < AH; ++y)
    for (int x = 0; x < AW; ++x) {
      uint8_t* p = &rgb[static_cast<size_t>((y * AW + x) * 3)];
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>((x ^ y) * 3);
    }
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Quality 85 at the requested subsampling. tjCompress2 allocates the output, which tjFree
  // releases below.
  EXPECT_EQ(tjCompress2(encoder, rgb.data(), AW, 0, AH, TJPF_RGB, &jpeg, &size, ASubsamp, 85, 0),
            0);
  TFixture f{AName, V4L2_PIX_FMT_MJPEG, AW, AH, 0, std::vector<uint8_t>(jpeg, jpeg + size), {}};
  tjFree(jpeg);
  tjDestroy(encoder);

  tjhandle decoder = tjInitDecompress();
  // Chroma plane size as turbojpeg reports it: 24x32 for 4:2:2 at 48x32, and 32x24 for 4:2:0 at
  // 64x48.
  int cw = tjPlaneWidth(1, AW, ASubsamp), ch = tjPlaneHeight(1, AH, ASubsamp);
  std::vector<uint8_t> y(static_cast<size_t>(AW * AH)), u(static_cast<size_t>(cw * ch)),
      v(u.size());
  unsigned char* planes[3] = {y.data(), u.data(), v.data()};
  int strides[3] = {AW, cw, cw};
  EXPECT_EQ(
      tjDecompressToYUVPlanes(decoder, f.Bytes.data(), f.Bytes.size(), planes, AW, strides, AH, 0),
      0);
  tjDestroy(decoder);
  TI420 out(AW, AH);
  // 4:2:2 chroma has full height, so libyuv halves it vertically. 4:2:0 planes already have I420
  // layout and are only copied into the packed buffer.
  if (ASubsamp == TJSAMP_422)
    libyuv::I422ToI420(y.data(), AW, u.data(), cw, v.data(), cw, out.Y(), AW, out.U(), out.HalfW,
                       out.V(), out.HalfW, AW, AH);
  else
    libyuv::I420Copy(y.data(), AW, u.data(), cw, v.data(), cw, out.Y(), AW, out.U(), out.HalfW,
                     out.V(), out.HalfW, AW, AH);
  f.Expected = std::move(out.Bytes);
  return f;
}

// The same JPEG without its Huffman tables, as many cameras send MJPEG.
TFixture WithoutHuffmanTables(TFixture AFixture) {
  const std::vector<uint8_t>& in = AFixture.Bytes;
  // Keeps the two SOI bytes, then walks marker segments up to SOS and copies each one except DHT
  // (0xC4). Each stored length counts its own two bytes, so 2 more skips the marker. From SOS on,
  // everything is copied unchanged.
  std::vector<uint8_t> out(in.begin(), in.begin() + 2);
  size_t at = 2;
  int removed = 0;
  while (at + 4 <= in.size() && in[at] == 0xFF && in[at + 1] != 0xDA) {
    size_t length = 2 + (in[at + 2] << 8 | in[at + 3]);
    if (in[at + 1] == 0xC4)
      ++removed;
    else
      out.insert(out.end(), in.begin() + at, in.begin() + at + length);
    at += length;
  }
  out.insert(out.end(), in.begin() + at, in.end());
  // At least one table must have been dropped, or the fixture would be the plain JPEG again.
  EXPECT_GT(removed, 0);
  // Expected stays the full JPEG's planes, so the back end must decode the stripped bytes to the
  // same picture.
  AFixture.Name = "MJPEG 4:2:0 without Huffman tables";
  AFixture.Bytes = std::move(out);
  return AFixture;
}

TEST_F(VnxV4L2BackendTest, FramesComeOutAsTheRawLibrariesConvertThem) {
  TFixture fixtures[] = {
      Yuyv(64, 48, 16),  // lines padded by the driver
      Nv12(34, 17),      // odd height
      Mjpeg("MJPEG 4:2:0", 64, 48, TJSAMP_420),
      Mjpeg("MJPEG 4:2:2", 48, 32, TJSAMP_422),
      WithoutHuffmanTables(Mjpeg("", 64, 48, TJSAMP_420)),
  };
  int n = 0;
  for (TFixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.Name);
    // Each fixture gets its own node and bus id (cam0, cam1, and so on) offering only its format,
    // so the back end has one choice.
    TScriptedNode node =
        Camera("video" + std::to_string(n),
               {{fixture.PixelFormat, uint32_t(fixture.Width), uint32_t(fixture.Height), {30}}});
    node.BusInfo = "cam" + std::to_string(n++);
    node.ExtraLineBytes = fixture.ExtraLineBytes;
    FCamera->AddNode(node);

    TFrameRecorder run;
    run.KeepPlanes = true;
    IVnxVideoCapture* c = Capture();
    ASSERT_EQ(c->lpVtbl->StartCapture(c, node.BusInfo.c_str(), fixture.Width, fixture.Height, 30,
                                      &TFrameRecorder::Callback, &run),
              0);
    // The rate set on the scripted driver must be the requested 30.
    EXPECT_EQ(FCamera->Stats().Rate, 30u);
    FCamera->PushFrame({{1, 2, 3}, 1000});  // too short for any picture: dropped
    // The timestamp comes back divided by 1000: 12,345,678 becomes 12,345 ms.
    FCamera->PushFrame({fixture.Bytes, 12'345'678});
    ASSERT_TRUE(run.WaitFor(1));
    c->lpVtbl->StopCapture(c);

    // The capture thread writes the frames, so they are read under the recorder's lock.
    std::lock_guard lock(run.Lock);
    ASSERT_EQ(run.Count, 1u);
    const TRecordedFrame& frame = run.Frames[0];
    EXPECT_EQ(frame.Width, fixture.Width);
    EXPECT_EQ(frame.Height, fixture.Height);
    EXPECT_EQ(frame.TimestampMs, 12'345);
    // Y, U and V are joined so the result compares with the packed I420 in one step.
    std::vector<uint8_t> got = frame.Y;
    got.insert(got.end(), frame.U.begin(), frame.U.end());
    got.insert(got.end(), frame.V.begin(), frame.V.end());
    EXPECT_TRUE(got == fixture.Expected);
  }
  TFixture plain = Mjpeg("", 64, 48, TJSAMP_420);
  // The stripping is run once more on a fresh JPEG, so its at-least-one-table check holds beyond
  // the fixture above.
  EXPECT_EQ(WithoutHuffmanTables(plain).Expected, plain.Expected);
  // After all five captures, no node may stay open or mapped.
  EXPECT_EQ(FCamera->Stats().OpenNow, 0);
  EXPECT_EQ(FCamera->Stats().Mapped, 0);
}

TEST_F(VnxV4L2BackendTest, ACameraGoneMidStreamEndsItsCaptureQuietly) {
  SetMinLogSeverity(KLogVerbose);
  TScriptedNode node = Camera("video0");
  node.BusInfo = "cam";
  FCamera->AddNode(node);
  // The module is used directly, without the IVnxVideoCapture wrapper, so CaptureStarted can be
  // watched.
  TVnxV4L2Backend backend(FCamera);
  std::unique_ptr<IVnxCaptureModule> module = backend.CreateCaptureModule("cam");
  ASSERT_TRUE(module);
  TFrameRecorder run;
  TVnxVideoCaptureFrameCallback sink(&TFrameRecorder::Callback, &run);
  module->RegisterCaptureDataCallback(&sink);
  ASSERT_EQ(module->StartCapture({640, 480, 30, TVnxVideoType::I420}), 0);
  EXPECT_TRUE(module->CaptureStarted());
  FCamera->PushFrame({Noise(640 * 480 * 2, 3), 5000});
  ASSERT_TRUE(run.WaitFor(1));

  // After the unplug, the capture stops by itself. The test expects an "is gone" line with nothing
  // at warning level, and no further frame.
  FCamera->Unplug();
  EXPECT_TRUE(Eventually([&] { return !module->CaptureStarted(); }));
  EXPECT_TRUE(FLog.Contains("is gone"));
  EXPECT_FALSE(FLog.Contains("", KLogWarning));
  // Stopping and deregistering after the stream has already ended must still free the node and its
  // mappings.
  module->StopCapture();
  module->DeRegisterCaptureDataCallback();
  EXPECT_EQ(FCamera->Stats().OpenNow, 0);
  EXPECT_EQ(FCamera->Stats().Mapped, 0);
  EXPECT_EQ(run.Total(), 1u);
}

TEST_F(VnxV4L2BackendTest, ABusyCameraGivesMinusOneWithAReason) {
  TScriptedNode node = Camera("video0");
  node.BusInfo = "cam";
  // Setting the format fails with EBUSY. StartCapture then returns -1 and logs both the reason and
  // the wrapper's failure, and a StopCapture afterwards must not leave the node open.
  node.FormatError = EBUSY;
  FCamera->AddNode(node);
  TFrameRecorder run;
  IVnxVideoCapture* c = Capture();
  EXPECT_EQ(c->lpVtbl->StartCapture(c, "cam", 640, 480, 30, &TFrameRecorder::Callback, &run), -1);
  EXPECT_TRUE(FLog.Contains("busy", KLogError));
  EXPECT_TRUE(
      FLog.Contains("VnxVideoCapture::StartCapture: Video Capture Module StartCapture "
                    "failed",
                    KLogError));
  c->lpVtbl->StopCapture(c);
  EXPECT_EQ(FCamera->Stats().OpenNow, 0);
}

TEST_F(VnxV4L2BackendTest, PerFrameLinesAreWrittenOnlyAtLevelZero) {
  TScriptedNode node = Camera("video0");
  node.BusInfo = "cam";
  FCamera->AddNode(node);
  IVnxVideoCapture* c = Capture();
  // The same capture object runs both passes. Per-frame and stop lines must appear at KLogVerbose
  // and not at KLogInfo.
  for (int32_t level : {KLogInfo, KLogVerbose}) {
    SCOPED_TRACE(level);
    c->lpVtbl->SetLogLevel(c, level);
    TFrameRecorder run;
    ASSERT_EQ(c->lpVtbl->StartCapture(c, "cam", 640, 480, 30, &TFrameRecorder::Callback, &run), 0);
    FCamera->PushFrame({Noise(640 * 480 * 2, 4), 5000});
    ASSERT_TRUE(run.WaitFor(1));
    c->lpVtbl->StopCapture(c);
    EXPECT_EQ(FLog.Contains("VnxVideoCaptureFrameCallback::OnFrame: stride: 640"),
              level == KLogVerbose);
    EXPECT_EQ(FLog.Contains("VnxVideoCapture::StopCapture: End"), level == KLogVerbose);
  }
}

TEST_F(VnxV4L2BackendTest, AnUnknownIdIsLoggedAndStartsNothing) {
  TFrameRecorder run;
  IVnxVideoCapture* c = Capture();
  c->lpVtbl->SetLogLevel(c, KLogVerbose);
  // No node exists here, so "nope" matches nothing. The failure is logged as an error, and the
  // missing id is logged at verbose level.
  EXPECT_EQ(c->lpVtbl->StartCapture(c, "nope", 640, 480, 30, &TFrameRecorder::Callback, &run), -1);
  EXPECT_TRUE(FLog.Contains("VnxVideoCapture::StartCapture: StartCapture failed ", KLogError));
  EXPECT_TRUE(
      FLog.Contains("VnxVideoCapture::StartCapture: Capture device ( nope ) doesn't exist"));
}

}  // namespace
}  // namespace kvx::capture::testing
