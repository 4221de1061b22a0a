/*
 * Tests the audio/video settings object. A new object starts with zero and empty values until
 * Reset fills in the defaults, and Reset keeps an installed speaker handler. Speaker changes
 * notify that handler. Save forwards only to a configuration that is still alive.
 */
#include "config/legacy/KVXAudioVideoSettingsImpl.h"

#include <gtest/gtest.h>

#include "config/KVXConfig.h"

namespace kvx {
namespace {

TEST(AudioVideoSettings, NewObjectThenReset) {
  // Both constructor arguments may be null.
  auto s = MakeKVX<TKVXAudioVideoSettings>(nullptr, nullptr);
  EXPECT_FALSE(s->GetAEC());
  EXPECT_EQ(s->GetVideoQuality(), 0);
  EXPECT_EQ(s->GetAudioDevice(), "");
  int calls = 0;
  s->SetOnSpeakerDeviceChanged([&](const std::string&) { ++calls; });
  // No range check applies here: a negative quality is stored as given.
  s->SetVideoQuality(-3);
  EXPECT_EQ(s->GetVideoQuality(), -3);
  s->Reset();
  EXPECT_TRUE(s->GetOnSpeakerDeviceChanged());
  EXPECT_EQ(s->GetVideoQuality(), 2);
  EXPECT_EQ(s->GetBFilterRadius(), 5);
  EXPECT_EQ(s->GetBFilterMinUserValueLightBlurring(), 100);
  EXPECT_TRUE(s->GetBFilterBlurringMode());
  EXPECT_TRUE(s->GetConfSendAudio());
  EXPECT_FALSE(s->GetAudioOnly());
  EXPECT_TRUE(s->GetGainControl());
}

TEST(AudioVideoSettings, SpeakerHandler) {
  auto s = MakeKVX<TKVXAudioVideoSettings>(nullptr, nullptr);
  std::vector<std::string> calls;
  s->SetOnSpeakerDeviceChanged([&](const std::string& d) { calls.push_back(d); });
  // SetSpeakerDevice notifies only on a change, compared case-sensitively, while
  // ForceSpeakerDevice notifies even when the value is unchanged. These five calls therefore give
  // four notifications.
  s->SetSpeakerDevice("Speakers");
  s->SetSpeakerDevice("Speakers");
  s->SetSpeakerDevice("speakers");  // case counts
  s->ForceSpeakerDevice("speakers");
  s->ForceSpeakerDevice("Head");
  EXPECT_EQ(calls, (std::vector<std::string>{"Speakers", "speakers", "speakers", "Head"}));
}

// Stub configuration that only counts Save calls. It derives from the weak-interfaced base, and
// the test relies on the settings object not keeping it alive.
class TCountingConfig : public TKVXWeakInterfacedObject, public virtual IKVXBaseConfig {
 public:
  void Load() override {}
  void Save() override { ++Saves; }
  bool TrySave() override { return true; }
  void Lock() override {}
  void Unlock() override {}
  std::string GetSkinName() override { return {}; }
  void SetSkinName(const std::string&) override {}
  int32_t GetLanguage() override { return 0; }
  void SetLanguage(int32_t) override {}
  std::string GetConfigFileVersion() override { return {}; }
  void SetConfigFileVersion(const std::string&) override {}
  std::string GetConfigFilePath() override { return {}; }
  std::string GetConvertPath() override { return {}; }
  std::string GetGUIOptions() override { return {}; }
  void SetGUIOptions(const std::string&) override {}
  std::string GetInstallUUID() override { return {}; }
  void SetInstallUUID(const std::string&) override {}
  int Saves = 0;
};

TEST(AudioVideoSettings, SaveGoesToALiveConfigurationOnly) {
  auto config = MakeKVX<TCountingConfig>();
  auto s = MakeKVX<TKVXAudioVideoSettings>(nullptr, TKVXPtr<IKVXBaseConfig>(config));
  s->Save();
  EXPECT_EQ(config->Saves, 1);
  // Dropping the test's reference destroys the configuration, so the second Save must neither
  // reach it nor fail.
  config = nullptr;
  s->Save();  // gone: nothing happens
}

}  // namespace
}  // namespace kvx
