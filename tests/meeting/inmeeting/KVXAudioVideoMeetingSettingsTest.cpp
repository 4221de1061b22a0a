/*
 * Tests the audio/video meeting settings, which combine a per-run (global) value and a per-meeting
 * value for each flag and push changes to registered servers and clients. Recording doubles stand
 * in for the sending side (servers, which log stop and start calls) and the receiving side
 * (clients, which record the receive-video value they read while applying). The recording bus
 * captures the channel messages sent after a change; SetUp binds it and drops earlier messages.
 * Further tests check that resetting the meeting scope keeps the global values, and the
 * singleton's lifetime.
 */
#include "meeting/inmeeting/KVXAudioVideoMeetingSettingsImpl.h"

#include <gtest/gtest.h>

#include "KVXTestRecordingBus.h"
#include "foundation/object/KVXSingleton.h"
#include "foundation/object/KVXWeakRefImpl.h"

namespace kvx {
namespace {

using EScope = EKVXAudioVideoMeetingSettingsScope;

class TRecordingServer : public TKVXWeakInterfacedObject, public virtual IKVXAudioVideoServer {
 public:
  // Each call becomes one line, so tests compare the exact stop/start order and whether the
  // restart was fast.
  void Stop(bool AFastRestart) override { Calls.push_back(AFastRestart ? "stop fast" : "stop"); }
  void Start(bool AFastRestart) override { Calls.push_back(AFastRestart ? "start fast" : "start"); }
  std::vector<std::string> Calls;
};

class TRecordingClient : public TKVXWeakInterfacedObject, public virtual IKVXAudioVideoClient {
 public:
  // Holds a raw pointer, not a reference count; in these tests the settings always outlive the
  // client.
  explicit TRecordingClient(TKVXAudioVideoMeetingSettings* ASettings) : FSettings(ASettings) {}
  // What a receiving side reads when it applies the settings.
  void ApplyMeetingSettings() override { Seen.push_back(FSettings->GetNoReceiveVideo()); }
  std::vector<bool> Seen;

 private:
  TKVXAudioVideoMeetingSettings* FSettings;
};

class AudioVideoMeetingSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TRecordingBus::Bind();
    test::TRecordingBus::Take();
  }
  // The channels sent since the last call, each with whether its payload was AExpected.
  static std::vector<std::string> Sent(const TKVXPtr<IKVXInterface>& AExpected) {
    std::vector<std::string> channels;
    for (const auto& m : test::TRecordingBus::Take())
      channels.push_back(m.Channel + (m.Payload == AExpected ? "" : " (other payload)"));
    return channels;
  }
  // A fresh instance per test, separate from the singleton used in OneInstanceUntilReleased.
  TKVXPtr<TKVXAudioVideoMeetingSettings> FSettings = MakeKVX<TKVXAudioVideoMeetingSettings>();
};

TEST_F(AudioVideoMeetingSettingsTest, SendingSidesRestartOnlyWhenTheEffectiveValueChanges) {
  struct TCase {
    const char* Name;
    bool NoVideoForTheRun;  // "/NoVideo"
    bool MeetingBefore;
    bool Applied;
    bool Restarts;
  };
  const TCase cases[] = {
      {"audio only starts", false, false, true, true},
      {"audio only ends", false, true, false, true},
      {"same value again", false, true, true, false},
      {"/NoVideo, asked to send", true, false, false, false},
      {"/NoVideo, audio only", true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto settings = MakeKVX<TKVXAudioVideoMeetingSettings>();
    settings->SetNoSendVideo(EScope::Global, c.NoVideoForTheRun);
    settings->SetNoSendVideo(EScope::Meeting, c.MeetingBefore);
    auto server = MakeKVX<TRecordingServer>();
    settings->AddServer(server);
    settings->ApplyNoSendVideoToMeeting(c.Applied);
    // The effective value is the OR of both scopes: in "/NoVideo, asked to send", global true and
    // applied false still read true.
    EXPECT_EQ(settings->GetNoSendVideo(), c.NoVideoForTheRun || c.Applied);
    using TLines = std::vector<std::string>;
    // A restart (plain stop then start, not fast) happens only when the effective value changes;
    // in "same value again" the meeting value was true and true is applied, so the server records
    // nothing.
    EXPECT_EQ(server->Calls, (c.Restarts ? TLines{"stop", "start"} : TLines{}));
    // The update notification carries the server itself as payload, and none is sent when nothing
    // restarted.
    EXPECT_EQ(Sent(server), (c.Restarts ? TLines{KServerMeetingSettingsUpdated} : TLines{}));
  }
}

TEST_F(AudioVideoMeetingSettingsTest, FreedAndRemovedReceivingSidesAreSkipped) {
  auto kept = MakeKVX<TRecordingClient>(FSettings.get());
  auto removed = MakeKVX<TRecordingClient>(FSettings.get());
  FSettings->AddClient(kept);
  FSettings->AddClient(removed);
  // kept is registered twice; the apply below still reaches it once.
  FSettings->AddClient(kept);
  {
    auto freed = MakeKVX<TRecordingClient>(FSettings.get());
    // freed is released at the end of this block while still registered, so the apply must skip it
    // rather than call it.
    FSettings->AddClient(freed);
  }
  FSettings->RemoveClient(removed);
  FSettings->ApplyNoReceiveVideoToMeeting(true);
  // Each side applies once, and reads the new value.
  EXPECT_EQ(kept->Seen, std::vector<bool>{true});
  EXPECT_TRUE(removed->Seen.empty());
  // One message with kept as payload, despite the duplicate registration and the freed client.
  EXPECT_EQ(Sent(kept), std::vector<std::string>{KClientMeetingSettingsUpdated});
  // A server is not a client.
  auto server = MakeKVX<TRecordingServer>();
  FSettings->AddServer(server);
  FSettings->ApplyNoReceiveVideoToMeeting(false);
  // Receive-side changes reach only clients: the server gets neither stop nor start.
  EXPECT_TRUE(server->Calls.empty());
  EXPECT_EQ(kept->Seen, (std::vector<bool>{true, false}));
}

TEST_F(AudioVideoMeetingSettingsTest, ResettingTheMeetingKeepsTheRunsFlags) {
  using TSetter = void (IKVXAudioVideoMeetingSettings::*)(EScope, bool);
  using TGetter = bool (IKVXAudioVideoMeetingSettings::*)();
  const std::pair<TSetter, TGetter> flags[] = {
      {&IKVXAudioVideoMeetingSettings::SetNoSendVideo,
       &IKVXAudioVideoMeetingSettings::GetNoSendVideo},
      {&IKVXAudioVideoMeetingSettings::SetNoReceiveVideo,
       &IKVXAudioVideoMeetingSettings::GetNoReceiveVideo},
      {&IKVXAudioVideoMeetingSettings::SetNoSendAudio,
       &IKVXAudioVideoMeetingSettings::GetNoSendAudio},
      {&IKVXAudioVideoMeetingSettings::SetNoReceiveAudio,
       &IKVXAudioVideoMeetingSettings::GetNoReceiveAudio},
      {&IKVXAudioVideoMeetingSettings::SetNoReceiveSharing,
       &IKVXAudioVideoMeetingSettings::GetNoReceiveSharing},
  };
  for (size_t i = 0; i < std::size(flags); ++i) {
    SCOPED_TRACE(i);
    const auto [set, get] = flags[i];
    // Calls go through the interface reference so the interface's member pointers apply.
    IKVXAudioVideoMeetingSettings& s = *FSettings;
    EXPECT_FALSE((s.*get)());
    (s.*set)(EScope::Meeting, true);
    EXPECT_TRUE((s.*get)());
    s.ResetScope(EScope::Meeting);
    // Resetting the meeting scope with the global value off leaves the flag off.
    EXPECT_FALSE((s.*get)());
    (s.*set)(EScope::Global, true);
    (s.*set)(EScope::Meeting, true);
    s.ResetScope(EScope::Meeting);
    // The global value survives the meeting reset and keeps the flag on.
    EXPECT_TRUE((s.*get)());
    (s.*set)(EScope::Global, false);
    EXPECT_FALSE((s.*get)());
  }
  // Setters and ResetScope alone put no message on the bus.
  EXPECT_TRUE(test::TRecordingBus::Take().empty());
}

TEST_F(AudioVideoMeetingSettingsTest, OneInstanceUntilReleased) {
  using TSettingsSingleton = TKVXSingleton<TKVXAudioVideoMeetingSettings>;
  const auto first = TSettingsSingleton::GetInstance();
  EXPECT_EQ(TSettingsSingleton::GetInstance(), first);
  TSettingsSingleton::ReleaseInstance();
  // After release, the next GetInstance builds a new object; first is still held by this test, so
  // the two pointers differ.
  EXPECT_NE(TSettingsSingleton::GetInstance(), first);
  // The global accessor returns whatever was set, independent of the singleton; it is cleared
  // again so later tests start without one.
  SetGlobalAudioVideoMeetingSettings(first);
  EXPECT_EQ(GlobalAudioVideoMeetingSettings(), first);
  SetGlobalAudioVideoMeetingSettings(nullptr);
}

}  // namespace
}  // namespace kvx
