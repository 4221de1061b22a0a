// The C interface as the client sees it: the fake library loaded with dlopen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "VnxCaptureTestSupport.h"

namespace kvx::capture::testing {
namespace {

// Fast cameras keep the waits short; "clock" runs beside a test as a time base for absences.
constexpr const char* KCameras =
    "Front|front-cam|1d6b:0102|640x480@200,640x481@200/NV12,1280x720@200/MJPEG;"
    "Caméra|cam-\xc3\xa9|046d:0825|320x240@200;"
    "Clock|clock||160x120@200;"
    "Busy|busy-cam||640x480@30|busy;"
    "Bare|bare-cam||";

const TCaptureLibrary& FakeLibrary() {
  static const TCaptureLibrary library(VNX_FAKE_LIBRARY);
  return library;
}

class VnxCaptureApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VNX_FAKE_CAPTURE_DEVICES", KCameras, 1);
    ASSERT_NE(FakeLibrary().Create(), nullptr);
    FCapture = FakeLibrary().NewCapture();
    ASSERT_NE(FCapture, nullptr);
    FApi = FCapture->lpVtbl;
  }
  void TearDown() override {
    if (FCapture) {
      EXPECT_EQ(FApi->Release(FCapture), 0u);
    }
  }
  uint32_t Count() {
    FApi->AddRef(FCapture);
    return FApi->Release(FCapture);
  }
  int32_t Start(const char* AId, int32_t AW, int32_t AH, TFrameRecorder* ARecorder,
                IVnxVideoCapture* ACapture = nullptr) {
    IVnxVideoCapture* capture = ACapture ? ACapture : FCapture;
    return capture->lpVtbl->StartCapture(capture, AId, AW, AH, 30, &TFrameRecorder::Callback,
                                         ARecorder);
  }
  // Lets ten frames of a second camera pass: time for a late frame of a stopped run to show.
  void LetFramesPass() {
    IVnxVideoCapture* clock = FakeLibrary().NewCapture();
    ASSERT_NE(clock, nullptr);
    TFrameRecorder ticks;
    ASSERT_EQ(Start("clock", 160, 120, &ticks, clock), 0);
    EXPECT_TRUE(ticks.WaitFor(10));
    clock->lpVtbl->Release(clock);
  }

  // A recorder that outlives the test's capture: TearDown's release stops the run that a test
  // body leaves going (or an assertion cut short) before the recorder goes.
  TFrameRecorder& NewRecorder() { return FRecorders.emplace_back(); }

  IVnxVideoCapture* FCapture = nullptr;
  const IVnxVideoCaptureVtbl* FApi = nullptr;
  std::deque<TFrameRecorder> FRecorders;
};

TEST_F(VnxCaptureApiTest, QueryInterfaceGivesTheObjectForBothIdsAndNothingElse) {
  EXPECT_EQ(Count(), 1u);
  EXPECT_EQ(FApi->QueryInterface(FCapture, &IID_IVnxVideoCapture, nullptr), VNX_E_POINTER);
  EXPECT_EQ(Count(), 1u);

  for (const VnxGuid* iid : {&IID_VnxIUnknown, &IID_IVnxVideoCapture}) {
    void* out = nullptr;
    EXPECT_EQ(FApi->QueryInterface(FCapture, iid, &out), VNX_S_OK);
    EXPECT_EQ(out, FCapture);
    EXPECT_EQ(Count(), 2u);
    FApi->Release(FCapture);
  }

  VnxGuid other = IID_IVnxVideoCapture;
  other.Data4[7] ^= 1;
  void* out = &other;
  EXPECT_EQ(FApi->QueryInterface(FCapture, &other, &out), VNX_E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Count(), 1u);

  EXPECT_EQ(FakeLibrary().Create()(nullptr), VNX_E_POINTER);
}

TEST_F(VnxCaptureApiTest, ListsTheCamerasIntoBoundedTerminatedBuffers) {
  ASSERT_EQ(FApi->NumberOfDevices(FCapture), 5u);
  char name[80], id[64], product[16];  // larger than any length given below
  ASSERT_EQ(
      FApi->GetDeviceName(FCapture, 1, name, sizeof name, id, sizeof id, product, sizeof product),
      0);
  EXPECT_STREQ(name, "Caméra");
  EXPECT_STREQ(id, "cam-é");
  EXPECT_STREQ(product, "046d:0825");

  struct TCase {
    uint32_t NameLength, IdLength;
    int32_t Result;
    const char* Name;  // what the name buffer holds after the call
  } cases[] = {
      {5, 64, 0, "Cam"},      // "é" would not fit whole: cut before it
      {6, 64, 0, "Camé"},     // cut after it
      {7, 64, 0, "Camér"},    // one byte short of the terminator
      {8, 64, 0, "Caméra"},   // fits
      {64, 6, -1, "Caméra"},  // the id does not fit: failure, the id buffer left empty
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.NameLength * 100 + c.IdLength);
    std::memset(name, 'x', sizeof name);
    std::memset(id, 'x', sizeof id);
    EXPECT_EQ(FApi->GetDeviceName(FCapture, 1, name, c.NameLength, id, c.IdLength, nullptr, 0),
              c.Result);
    EXPECT_STREQ(name, c.Name);
    EXPECT_EQ(name[c.NameLength], 'x');  // never past the buffer
    if (c.Result != 0) {
      EXPECT_STREQ(id, "");
    }
  }
  // Buffers given as nothing are skipped; an index past the list fails with empty buffers.
  EXPECT_EQ(FApi->GetDeviceName(FCapture, 0, nullptr, 0, id, sizeof id, nullptr, 0), 0);
  EXPECT_STREQ(id, "front-cam");
  EXPECT_EQ(FApi->GetDeviceName(FCapture, 5, name, sizeof name, id, sizeof id, nullptr, 0), -1);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(id, "");
}

TEST_F(VnxCaptureApiTest, BestMatchSetsTheOutputsOnlyWhenItFindsOne) {
  int32_t w = -7, h = -7, fps = -7;
  uint8_t interlaced = 9;
  EXPECT_EQ(FApi->GetBestMatchedCapability(FCapture, "front-cam", 640, 400, 30, &w, &h, &fps,
                                           &interlaced),
            0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(fps, 200);
  EXPECT_EQ(interlaced, 0);

  for (const char* id : {"no-such-cam", "bare-cam"}) {
    SCOPED_TRACE(id);
    w = h = fps = -7;
    interlaced = 9;
    EXPECT_LT(FApi->GetBestMatchedCapability(FCapture, id, 640, 480, 30, &w, &h, &fps, &interlaced),
              0);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    EXPECT_EQ(fps, -7);
    EXPECT_EQ(interlaced, 9);
  }
  EXPECT_EQ(FApi->DisplayCaptureSettingsDialogBox(FCapture, "front-cam", "Settings", nullptr, 0, 0),
            -1);
}

TEST_F(VnxCaptureApiTest, FramesArriveAsPackedI420WithTheirLengths) {
  TFrameRecorder& run = NewRecorder();
  run.KeepPlanes = true;
  // 481 lines: the chroma planes have 241.
  ASSERT_EQ(Start("front-cam", 640, 481, &run), 0);
  ASSERT_TRUE(run.WaitFor(3));
  FApi->StopCapture(FCapture);
  std::lock_guard lock(run.Lock);
  const TRecordedFrame& first = run.Frames[0];
  EXPECT_EQ(first.Width, 640);
  EXPECT_EQ(first.Height, 481);
  EXPECT_EQ(first.YLen, 481 * 640);
  EXPECT_EQ(first.ULen, 241 * 320);
  EXPECT_EQ(first.VLen, 241 * 320);
  EXPECT_EQ(first.U[0], 64);
  EXPECT_EQ(first.V[first.V.size() - 1], 192);
  // Consecutive frames, times in ms that do not go back.
  EXPECT_EQ(static_cast<uint8_t>(run.Frames[1].Y[0] - run.Frames[0].Y[0]), 1);
  EXPECT_GE(run.Frames[2].TimestampMs, run.Frames[1].TimestampMs);
}

TEST_F(VnxCaptureApiTest, StartFailuresGiveMinusOneAndNoFrames) {
  TFrameRecorder& run = NewRecorder();
  EXPECT_EQ(Start("no-such-cam", 640, 480, &run), -1);
  EXPECT_EQ(Start("busy-cam", 640, 480, &run), -1);
  EXPECT_EQ(Start("bare-cam", 640, 480, &run), -1);
  EXPECT_EQ(Start(nullptr, 640, 480, &run), -1);
  FApi->StopCapture(FCapture);
  FApi->StopCapture(FCapture);
  EXPECT_EQ(run.Total(), 0u);
}

TEST_F(VnxCaptureApiTest, ANilCallbackStartsNothingAndLeavesTheRunningCapture) {
  TFrameRecorder& run = NewRecorder();
  ASSERT_EQ(Start("front-cam", 640, 480, &run), 0);
  ASSERT_TRUE(run.WaitFor(1));
  EXPECT_EQ(FApi->StartCapture(FCapture, "front-cam", 640, 480, 30, nullptr, &run), -1);
  size_t before = run.Total();
  EXPECT_TRUE(run.WaitFor(before + 3));
  FApi->StopCapture(FCapture);  // no frame may reach the recorder once it is gone
}

TEST_F(VnxCaptureApiTest, ANilUserPointerStillGetsFrames) {
  static std::atomic<int> frames{0};
  frames = 0;
  auto callback = [](int32_t, int32_t, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,
                     int32_t, int32_t, int64_t, void* AUser) {
    if (!AUser) ++frames;
  };
  ASSERT_EQ(FApi->StartCapture(FCapture, "front-cam", 640, 480, 30, callback, nullptr), 0);
  TFrameRecorder& clock = NewRecorder();
  IVnxVideoCapture* other = FakeLibrary().NewCapture();
  ASSERT_EQ(Start("clock", 160, 120, &clock, other), 0);
  for (size_t n = 1; frames == 0 && n < 1000 && clock.WaitFor(n); ++n) {
  }
  other->lpVtbl->Release(other);
  EXPECT_GT(frames, 0);
}

TEST_F(VnxCaptureApiTest, ASecondStartEndsTheFirstRunBeforeItReturns) {
  TFrameRecorder& first = NewRecorder();
  TFrameRecorder& second = NewRecorder();
  ASSERT_EQ(Start("front-cam", 640, 480, &first), 0);
  ASSERT_TRUE(first.WaitFor(2));
  ASSERT_EQ(Start("front-cam", 1280, 720, &second), 0);
  first.Closed = true;
  ASSERT_TRUE(second.WaitFor(5));
  EXPECT_EQ(first.Late, 0);
  {
    std::lock_guard lock(second.Lock);
    EXPECT_EQ(second.Frames[0].Width, 1280);
  }
  FApi->StopCapture(FCapture);  // no frame may reach the recorders once they are gone
}

TEST_F(VnxCaptureApiTest, NoFrameAfterStopCaptureReturnedOnAnotherThread) {
  TFrameRecorder& run = NewRecorder();
  ASSERT_EQ(Start("front-cam", 640, 480, &run), 0);
  ASSERT_TRUE(run.WaitFor(3));
  std::thread stopper([&] {
    FApi->StopCapture(FCapture);
    run.Closed = true;
  });
  stopper.join();
  LetFramesPass();
  EXPECT_EQ(run.Late, 0);
}

TEST_F(VnxCaptureApiTest, TheLastReleaseStopsCapture) {
  TFrameRecorder& run = NewRecorder();
  ASSERT_EQ(Start("front-cam", 640, 480, &run), 0);
  ASSERT_TRUE(run.WaitFor(3));
  EXPECT_EQ(FApi->Release(FCapture), 0u);
  FCapture = nullptr;
  run.Closed = true;
  LetFramesPass();
  EXPECT_EQ(run.Late, 0);
}

}  // namespace
}  // namespace kvx::capture::testing
