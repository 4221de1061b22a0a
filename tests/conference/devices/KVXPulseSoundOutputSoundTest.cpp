// The device audio helper on a private PulseAudio server with two null sinks: the named sink
// gets the stream, an unknown name the default sink, Stop ends it at once, failures report the
// device error. The server's own client tool (pactl) is the independent witness.
#include <gtest/gtest.h>

#include "KVXTestWave.h"

#include <chrono>
#include <string>
#include <vector>

#include "KVXTestPulseServer.h"
#include "conference/devices/KVXDeviceAudioHelper.h"
#include "conference/devices/KVXSoundOutput.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx::test {
namespace {

using namespace std::chrono_literals;
class TWarnings : public TKVXUtilsLogHook {
 public:
  void LogWarning(TKVXLogSelf, std::string_view Msg) override { Lines.emplace_back(Msg); }
  std::vector<std::string> Lines;
};

class TErrors : public TKVXInterfacedObject, public virtual IKVXDeviceErrorCallback {
 public:
  void DeviceError(TKVXDeviceError AError) override { Errors.push_back(AError); }
  std::vector<TKVXDeviceError> Errors;
};

class PulseSoundOutputSoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = std::string(getenv("HOME")) + "/pulse";
    ASSERT_TRUE(Server.Start(Dir)) << "no private sound server";
  }
  static void TearDownTestSuite() { Server.Stop(); }
  void SetUp() override {
    Loop = MakeKVX<TKVXHeadlessMainLoop>();
    SetGlobalMainLoop(Loop);
    SetGlobalUtilsLog(Warnings);
  }
  void TearDown() override {
    SetGlobalUtilsLog(nullptr);
    SetGlobalMainLoop(nullptr);
  }

  static inline std::string Dir;
  static inline TTestPulseServer Server;
  TKVXPtr<TKVXHeadlessMainLoop> Loop;
  TKVXPtr<TWarnings> Warnings = MakeKVX<TWarnings>();
  TKVXPtr<TErrors> Errors = MakeKVX<TErrors>();
};

TEST_F(PulseSoundOutputSoundTest, TheNamedSinkGetsTheStreamAndStopEndsIt) {
  const std::string file = WriteTestWave(Dir + "/long.wav", 8000, 8000 * 20);
  auto helper = NewDeviceAudioHelper();
  helper->PlayFile("OtherSink", file, Errors);
  EXPECT_TRUE(WaitForSound([] { return StreamSinks() == std::vector<std::string>{"kvx_other"}; }));
  helper->Stop();
  EXPECT_TRUE(WaitForSound([] { return StreamSinks().empty(); }));

  helper->PlayFile("No such speaker", file, Errors);  // the default sink instead
  EXPECT_TRUE(WaitForSound([] { return StreamSinks() == std::vector<std::string>{"kvx_null"}; }));
  helper->Stop();
  EXPECT_TRUE(WaitForSound([] { return StreamSinks().empty(); }));
  EXPECT_TRUE(Errors->Errors.empty());
}

TEST_F(PulseSoundOutputSoundTest, AShortFilePlaysToItsEnd) {
  const std::string file = WriteTestWave(Dir + "/short.wav", 8000, 8000);
  auto helper = NewDeviceAudioHelper();
  helper->PlayFile("KvxNull", file, Errors);
  EXPECT_TRUE(WaitForSound([] { return StreamSinks() == std::vector<std::string>{"kvx_null"}; }));
  EXPECT_TRUE(WaitForSound([] { return StreamSinks().empty(); }));  // one second later, by itself
  EXPECT_TRUE(Errors->Errors.empty());
}

// Neither waits for the server: the old stream is taken off it, not drained. Before, each
// waited for the playback thread, which sat in a blocking write for a second or more.
TEST_F(PulseSoundOutputSoundTest, StopAndAReplacingPlayReturnAtOnce) {
  const std::string file = WriteTestWave(Dir + "/long.wav", 8000, 8000 * 20);
  auto helper = NewDeviceAudioHelper();
  helper->PlayFile("KvxNull", file, Errors);
  ASSERT_TRUE(WaitForSound([] { return StreamSinks() == std::vector<std::string>{"kvx_null"}; }));
  auto at = std::chrono::steady_clock::now();
  helper->PlayFile("OtherSink", file, Errors);
  EXPECT_LT(std::chrono::steady_clock::now() - at, 50ms);
  EXPECT_TRUE(WaitForSound([] { return StreamSinks() == std::vector<std::string>{"kvx_other"}; }));
  at = std::chrono::steady_clock::now();
  helper->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - at, 50ms);
  EXPECT_TRUE(WaitForSound([] { return StreamSinks().empty(); }));
  EXPECT_TRUE(Errors->Errors.empty());
}

// A file that cannot be read, and a server that cannot be reached: a warning and the device
// error, for the playback that failed only.
TEST_F(PulseSoundOutputSoundTest, FailuresGiveTheDeviceErrorOfTheirOwnPlayback) {
  auto helper = NewDeviceAudioHelper();
  helper->PlayFile("default", Dir + "/missing.wav", Errors);
  ASSERT_EQ(Loop->WaitAndProcess(15000ms), 1u);
  EXPECT_EQ(Errors->Errors, std::vector<TKVXDeviceError>{TKVXDeviceError::deAudioOutputCantPlay});
  ASSERT_EQ(Warnings->Lines.size(), 1u);
  EXPECT_EQ(Warnings->Lines[0].rfind("TKVXPulseSoundOutput default EKVXSoundFileError ", 0), 0u)
      << Warnings->Lines[0];

  // Replaced before its failure reached the main thread: the warning only.
  const std::string file = WriteTestWave(Dir + "/short.wav", 8000, 8000);
  helper->PlayFile("default", Dir + "/missing.wav", Errors);
  helper->PlayFile("default", file, Errors);
  ASSERT_EQ(Loop->WaitAndProcess(15000ms), 1u);
  EXPECT_EQ(Errors->Errors.size(), 1u);
  EXPECT_EQ(Warnings->Lines.size(), 2u);
  helper->Stop();

  // An output keeps its connection: a new one meets the server that is not there.
  const std::string server = getenv("PULSE_SERVER");
  setenv("PULSE_SERVER", ("unix:" + Dir + "/nobody-listens").c_str(), 1);
  auto unreachable = NewDeviceAudioHelper();
  unreachable->PlayFile("KvxNull", file, Errors);
  // The loop thread reads the variable while it connects: changed back once it failed.
  const size_t failed = Loop->WaitAndProcess(60000ms);
  setenv("PULSE_SERVER", server.c_str(), 1);
  ASSERT_EQ(failed, 1u);
  EXPECT_EQ(Errors->Errors.size(), 2u);
  ASSERT_EQ(Warnings->Lines.size(), 3u);
  EXPECT_EQ(Warnings->Lines[2].rfind("TKVXPulseSoundOutput KvxNull EKVXSoundOutputError ", 0), 0u)
      << Warnings->Lines[2];
}

// The output's one connection is made again once the server went away: the client plays again
// after a restart of the sound server without a restart of its own.
TEST_F(PulseSoundOutputSoundTest, PlaysAgainAfterTheServerCameBack) {
  const std::string file = WriteTestWave(Dir + "/long.wav", 8000, 8000 * 20);
  auto helper = NewDeviceAudioHelper();
  helper->PlayFile("KvxNull", file, Errors);
  ASSERT_TRUE(WaitForSound([] { return StreamSinks() == std::vector<std::string>{"kvx_null"}; }));
  Server.Stop();  // the playing sound fails with it
  ASSERT_EQ(Loop->WaitAndProcess(60000ms), 1u);
  EXPECT_EQ(Errors->Errors, std::vector<TKVXDeviceError>{TKVXDeviceError::deAudioOutputCantPlay});
  ASSERT_TRUE(Server.Start(Dir)) << "the sound server did not come back";
  helper->PlayFile("OtherSink", file, Errors);
  EXPECT_TRUE(WaitForSound([] { return StreamSinks() == std::vector<std::string>{"kvx_other"}; }));
  helper->Stop();
  EXPECT_TRUE(WaitForSound([] { return StreamSinks().empty(); }));
  EXPECT_EQ(Loop->ProcessQueued(), 0u);
  EXPECT_EQ(Errors->Errors.size(), 1u);
}

}  // namespace
}  // namespace kvx::test
