// Prompt files and durations, the prompt queue on a timer the test fires, and the wave player's
// loops over a recording device; then both over a private sound server.
#include <gtest/gtest.h>

#include "KVXTestWave.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "KVXTestPulseServer.h"
#include "KVXUITestSupport.h"
#include "conference/devices/KVXSoundOutput.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "ui/kit/KVXPromptQueue.h"
#include "ui/kit/KVXSimpleWavePlayerImpl.h"

namespace kvx::test {
namespace {

// A timer that ticks when the test says so.
class TFakeTimer : public TKVXInterfacedObject, public virtual IKVXCrossTimer {
 public:
  // Holds its interval, enabled flag and handler as public fields the tests read. Fire calls the
  // handler directly on the test thread, and it fails the test if the timer is disabled.
  TFakeTimer(uint32_t AInterval, bool AEnabled, TKVXCrossTimerEventProc AOnTimer)
      : Interval(AInterval), Enabled(AEnabled), OnTimer(std::move(AOnTimer)) {}
  bool GetEnabled() override { return Enabled; }
  void SetEnabled(bool AValue) override { Enabled = AValue; }
  uint32_t GetInterval() override { return Interval; }
  void SetInterval(uint32_t AValue) override { Interval = AValue; }
  TKVXCrossTimerEventProc GetOnTimer() override { return OnTimer; }
  void SetOnTimer(const TKVXCrossTimerEventProc& AValue) override { OnTimer = AValue; }
  void Fire() {
    ASSERT_TRUE(Enabled);
    OnTimer();
  }
  uint32_t Interval;
  bool Enabled;
  TKVXCrossTimerEventProc OnTimer;
};

// Keeps only the most recently created timer, the one the tests fire.
class TFakeTimers : public TKVXInterfacedObject, public virtual IKVXTimerFactory {
 public:
  TKVXPtr<IKVXCrossTimer> CreateTimer(uint32_t AInterval, bool AEnabled,
                                      TKVXCrossTimerEventProc AOnTimer) override {
    Last = MakeKVX<TFakeTimer>(AInterval, AEnabled, std::move(AOnTimer));
    return Last;
  }
  TKVXPtr<TFakeTimer> Last;
};

class TRecordingPlayer : public TKVXInterfacedObject, public virtual IKVXSimpleWavePlayer {
 public:
  void Play(const std::string& AFileName, bool ALoop, int) override {
    // Records only the file's base name after the last '/', followed by " loop" for a looped play.
    Events.push_back("play " + AFileName.substr(AFileName.rfind('/') + 1) + (ALoop ? " loop" : ""));
  }
  void Stop() override { Events.push_back("stop"); }
  std::vector<std::string> Events;
};

class TModalities : public TKVXInterfacedObject, public virtual IKVXUIModalityManager {
 public:
  TKVXUIModalities GetModalities() override { return Value; }
  void SetUIModality(const TKVXUIModalities& AModalities) override { Value = AModalities; }
  // Both vision and audition are on at the start, so prompts are queued.
  TKVXUIModalities Value{TKVXUIModality::uimVision, TKVXUIModality::uimAudition};
};

TEST(SIPSoundTest, FilesAndDurations) {
  EXPECT_EQ(SIPSoundFileName(1, TKVXSIPSound::psWelcome),
            "/opt/varnelserver/vgs/SIPSounds/sipin_en_welcome.wav");
  // With 0x80 set on top of 9, the hu prompt file is still chosen.
  EXPECT_EQ(SIPSoundFileName(9 | 0x80, TKVXSIPSound::psMeeting_Not_Started),
            "/opt/varnelserver/vgs/SIPSounds/sipin_hu_meeting_not_started.wav");
  EXPECT_EQ(SIPSoundDuration(1, TKVXSIPSound::psWelcome), 3);
  EXPECT_EQ(SIPSoundDuration(3, TKVXSIPSound::psRequest_Denied), 8);
  // Languages 0 and 12 have no durations, and 12 has an empty language code.
  EXPECT_EQ(SIPSoundDuration(0, TKVXSIPSound::psWelcome), 0);
  EXPECT_EQ(SIPSoundDuration(12, TKVXSIPSound::psWelcome), 0);
  EXPECT_EQ(SIPLanguageCode(12), "");
  EXPECT_STREQ(SIPSoundName(TKVXSIPSound::psWaiting_Confirmation), "psWaiting_Confirmation");
}

class PromptQueueTest : public ::testing::Test {
 protected:
  TKVXPtr<TFakeTimers> Timers = MakeKVX<TFakeTimers>();
  TKVXPtr<TRecordingPlayer> Player = MakeKVX<TRecordingPlayer>();
  TKVXPtr<TModalities> Modalities = MakeKVX<TModalities>();
};

TEST_F(PromptQueueTest, PromptsArePacedByTheirDurations) {
  TKVXPromptQueue queue("TKVXConnectByPinController", Player, Modalities, Timers);
  TFakeTimer& timer = *Timers->Last;
  EXPECT_FALSE(timer.Enabled);
  queue.PlaySound(TKVXSIPSound::psWelcome, true);
  queue.PlaySound(TKVXSIPSound::psEnter_Meeting_Id, true);
  // The first prompt plays at once and the second waits in the queue.
  EXPECT_EQ(Player->Events, std::vector<std::string>{"play sipin_en_welcome.wav"});
  // The timer is set to the playing prompt's duration in milliseconds: welcome takes 3 s, which
  // gives 3000.
  EXPECT_EQ(timer.Interval, 3000u);
  timer.Fire();
  EXPECT_EQ(Player->Events.back(), "play sipin_en_enter_meeting_id.wav");
  EXPECT_EQ(timer.Interval, 4000u);
  EXPECT_FALSE(queue.Idle());
  timer.Fire();
  // A fire with an empty queue plays nothing and leaves the queue idle.
  EXPECT_TRUE(queue.Idle());
  EXPECT_EQ(Player->Events.size(), 2u);
}

TEST_F(PromptQueueTest, VisionOnlyQueuesNothingButQueuedPromptsPlay) {
  TKVXPromptQueue queue("TKVXWaitingForMeetingParticipationController", Player, Modalities, Timers);
  queue.PlaySound(TKVXSIPSound::psWaiting_Confirmation, true);
  queue.PlaySound(TKVXSIPSound::psRequest_Approved, true);
  Modalities->Value = {TKVXUIModality::uimVision};
  // With vision only, this new prompt is not queued, while the two queued before still play on the
  // next fires.
  queue.PlaySound(TKVXSIPSound::psGoodbye, true);
  Timers->Last->Fire();
  Timers->Last->Fire();
  EXPECT_EQ(Player->Events, (std::vector<std::string>{"play sipin_en_waiting_confirmation.wav",
                                                      "play sipin_en_request_approved.wav"}));
  EXPECT_TRUE(queue.Idle());
}

TEST_F(PromptQueueTest, NotEnqueuedReplacesWhatPlaysAndWaits) {
  TKVXPromptQueue queue("TKVXConnectByPinController", Player, Modalities, Timers);
  queue.PlaySound(TKVXSIPSound::psWelcome, true);
  queue.PlaySound(TKVXSIPSound::psEnter_Meeting_Id, true);
  // A prompt that is not enqueued stops the current one and plays at once.
  queue.PlaySound(TKVXSIPSound::psWrong, false);
  EXPECT_EQ(Player->Events, (std::vector<std::string>{"play sipin_en_welcome.wav", "stop",
                                                      "play sipin_en_wrong.wav"}));
  Timers->Last->Fire();
  // One fire is enough to leave the queue idle.
  EXPECT_TRUE(queue.Idle());
}

// Records what reaches the device.
class TRecordingDevice : public TKVXInterfacedObject, public virtual IKVXDeviceAudioHelper {
 public:
  // Records the output device and file, and checks that a callback is passed on every play.
  void PlayFile(const std::string& AOutputDevice, const std::string& AFileName,
                const TKVXPtr<IKVXDeviceErrorCallback>& ACallback) override {
    Events.push_back(AOutputDevice + " " + AFileName);
    EXPECT_TRUE(ACallback);
  }
  void Stop() override { Events.push_back("stop"); }
  std::vector<std::string> Events;
};

TEST(SimpleWavePlayerTest, LoopsRepeatAtTheFilesLengthOrTheGivenDuration) {
  auto device = MakeKVX<TRecordingDevice>();
  auto timers = MakeKVX<TFakeTimers>();
  auto player = MakeKVX<TKVXSimpleWavePlayer>(device, timers);
  TFakeTimer& loop = *timers->Last;
  // The HOME environment variable must be set. The helper returns the path of the wave it wrote.
  const std::string file = WriteTestWave(std::string(getenv("HOME")) + "/ring.wav", 8000, 2500);

  player->Play(file, true, 0);  // the file's own length: 2500 / 8000 s
  // 2500 frames at 8000 Hz last 0.3125 s, which is 312 ms after truncation.
  EXPECT_EQ(loop.Interval, 312u);
  EXPECT_TRUE(loop.Enabled);
  loop.Fire();
  // Play first stops the device and then plays, and each fire of the loop timer plays the file
  // again.
  EXPECT_EQ(device->Events,
            (std::vector<std::string>{"stop", "default " + file, "default " + file}));

  player->Play(file, true, 5000);
  // A given duration replaces the file's length as the loop interval.
  EXPECT_EQ(loop.Interval, 5000u);
  player->Stop();
  loop.Fire();  // finds the loop ended: only disables itself
  EXPECT_FALSE(loop.Enabled);
  EXPECT_EQ(device->Events.back(), "stop");

  EXPECT_TRUE(player->SetOutputDevice("Speakers (USB)"));
  player->Play("/nonexistent.wav", true, 0);  // unreadable: no length, no repeats
  // An unreadable file gives an interval of 0, and it is still sent to the device once.
  EXPECT_EQ(loop.Interval, 0u);
  EXPECT_EQ(device->Events.back(), "Speakers (USB) /nonexistent.wav");
  player->SetOutputDevice("");
  // An empty device name falls back to "default".
  EXPECT_EQ(player->OutputDevice(), "default");
  std::remove(file.c_str());
}

// The player over the real helper and sound output, the server's tool as the witness.
class SimpleWavePlayerSoundTest : public ::testing::Test {
 protected:
  // Starts a private sound server under $HOME/pulse once for the whole suite. A failed start stops
  // the suite.
  static void SetUpTestSuite() {
    Dir = std::string(getenv("HOME")) + "/pulse";
    ASSERT_TRUE(Server.Start(Dir)) << "no private sound server";
    // Two minutes: a sound that stops within the waits below was stopped, it did not end.
    LongFile = WriteTestWave(Dir + "/long.wav", 8000, 8000 * 120);
  }
  static void TearDownTestSuite() { Server.Stop(); }
  // Each test runs with a headless main loop, whose queued work the test can count.
  void SetUp() override { SetGlobalMainLoop(Loop); }
  void TearDown() override { SetGlobalMainLoop(nullptr); }
  TKVXPtr<TKVXSimpleWavePlayer> NewPlayer() {
    return MakeKVX<TKVXSimpleWavePlayer>(NewDeviceAudioHelper(), Timers);
  }
  // Playing means exactly one stream exists and it goes to the "kvx_null" sink. Silent means there
  // are no streams at all.
  static bool Playing() { return StreamSinks() == std::vector<std::string>{"kvx_null"}; }
  static bool Silent() { return StreamSinks().empty(); }

  static inline std::string Dir, LongFile;
  static inline TTestPulseServer Server;
  TKVXPtr<TKVXHeadlessMainLoop> Loop = MakeKVX<TKVXHeadlessMainLoop>();
  TKVXPtr<TFakeTimers> Timers = MakeKVX<TFakeTimers>();
};

// A scene that goes while its sound plays drops its player on the main thread: the sound stops
// and nothing is left to end on the playback thread (which used to join itself and abort).
TEST_F(SimpleWavePlayerSoundTest, DroppingThePlayerWhileItPlaysStopsTheSound) {
  // The check is run for a single play and for a looped one.
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    auto player = NewPlayer();
    player->Play(LongFile, loop, 0);
    ASSERT_TRUE(WaitForSound(Playing));
    player = nullptr;
    EXPECT_TRUE(WaitForSound(Silent));
  }
  // Nothing is left queued on the main loop after both players are gone.
  EXPECT_EQ(Loop->ProcessQueued(), 0u);  // no failure of a player that is gone
}

// Each replacing prompt stops the one that plays and starts its own at once.
TEST_F(SimpleWavePlayerSoundTest, ReplacingPromptsNeverBlock) {
  // The gateway's prompt files are not here: every prompt plays the long test file.
  class TAnyPromptPlaysTheTestFile : public TKVXInterfacedObject,
                                     public virtual IKVXSimpleWavePlayer {
   public:
    // Forwards every play to the real player with the long test file, keeping the loop flag and
    // the duration.
    explicit TAnyPromptPlaysTheTestFile(TKVXPtr<TKVXSimpleWavePlayer> APlayer)
        : FPlayer(std::move(APlayer)) {}
    void Play(const std::string&, bool ALoop, int ADuration) override {
      FPlayer->Play(LongFile, ALoop, ADuration);
    }
    void Stop() override { FPlayer->Stop(); }

   private:
    TKVXPtr<TKVXSimpleWavePlayer> FPlayer;
  };
  auto modalities = MakeKVX<TModalities>();
  auto queue = std::make_unique<TKVXPromptQueue>("TKVXConnectByPinController",
                                                 MakeKVX<TAnyPromptPlaysTheTestFile>(NewPlayer()),
                                                 modalities, Timers);
  queue->PlaySound(TKVXSIPSound::psWelcome, true);
  for (TKVXSIPSound prompt :
       {TKVXSIPSound::psWrong, TKVXSIPSound::psRetry, TKVXSIPSound::psLast_Attempt}) {
    ASSERT_TRUE(WaitForSound(Playing));
    const auto at = std::chrono::steady_clock::now();
    queue->PlaySound(prompt, false);
    // Each replacing prompt must return within 50 ms while the previous sound is still playing.
    EXPECT_LT(std::chrono::steady_clock::now() - at, std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(WaitForSound(Playing));
  queue.reset();  // the scene goes while its prompt plays
  EXPECT_TRUE(WaitForSound(Silent));
}

}  // namespace
}  // namespace kvx::test
