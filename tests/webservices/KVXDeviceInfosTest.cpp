/*
 * Checks the device-info object built from a configuration and an OS and timezone pair. On the
 * first AsJSON call it creates an installation id inside the configuration's lock and saves it.
 * Later calls reuse that id. The JSON keys come out in a fixed order, and the stored id is sent
 * with its braces removed. The metadata object exists only once the JSON has been built. The REST
 * test shows that the device fields read the stored id anew at each call and strip braces only
 * when they are there.
 */
#include "webservices/KVXDeviceInfos.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/KVXConfig.h"
#include "webservices/KVXRESTHelper.h"

namespace kvx {
namespace {

// Fake configuration in which only the install-id members keep state. Locks goes up on Lock and
// down on Unlock, so a value of 0 after a call means each Lock was matched by an Unlock.
class TFakeConfig : public TKVXInterfacedObject, public virtual IKVXBaseConfig {
 public:
  void Load() override {}
  void Save() override { ++Saves; }
  bool TrySave() override { return true; }
  void Lock() override { ++Locks; }
  void Unlock() override { --Locks; }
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
  // Fails the test unless it is called between Lock and Unlock, so the code under test must take
  // the lock before it reads the id.
  std::string GetInstallUUID() override {
    EXPECT_GT(Locks, 0) << "read outside the configuration's lock";
    return FId;
  }
  void SetInstallUUID(const std::string& AValue) override { FId = AValue; }
  int Saves = 0, Locks = 0;
  std::string FId;
};

TEST(KVXDeviceInfos, TheInstallationIdIsMadeOnceAndSentWithoutBraces) {
  auto config = MakeKVX<TFakeConfig>();
  auto infos = NewDeviceInfos(TKVXPtr<IKVXBaseConfig>(config), {"Debian 12 6.1.0", "Europe/Paris"});
  // No metadata exists before the first AsJSON.
  EXPECT_FALSE(infos->GetMetas());
  const auto first = nlohmann::ordered_json::parse(infos->AsJSON());
  // The id starts empty here, so AsJSON has to make one and save it: exactly one Save.
  ASSERT_EQ(config->Saves, 1);
  EXPECT_EQ(config->Locks, 0);
  // 38 characters is the 36-character GUID text plus one brace at each end; substr(1, 36) takes
  // the braces off, and the JSON must match that.
  ASSERT_EQ(config->FId.size(), 38u);
  EXPECT_EQ(first["installUid"], config->FId.substr(1, 36));
  // A second AsJSON reuses the stored id: same value and no second Save.
  EXPECT_EQ(nlohmann::ordered_json::parse(infos->AsJSON())["installUid"], first["installUid"]);
  EXPECT_EQ(config->Saves, 1);
  std::string keys;
  // ordered_json keeps keys in parse order, so joining the top-level keys and then the metadata
  // keys checks the field order: four top-level keys, then three metadata keys.
  for (const auto& [k, v] : first.items()) keys += k + ",";
  for (const auto& [k, v] : first["metadata"].items()) keys += k + ",";
  EXPECT_EQ(keys, "installUid,type,protocolVersion,metadata,os,language,timezone,");
  EXPECT_EQ(first["metadata"]["os"], "Debian 12 6.1.0");
  EXPECT_EQ(first["metadata"]["timezone"], "Europe/Paris");
  ASSERT_TRUE(infos->GetMetas());
  // The fake reports language 0, whose code in the test below is empty, yet the metadata language
  // is "en".
  EXPECT_EQ(infos->GetMetas()->GetLanguage(), "en");
}

TEST(KVXDeviceInfos, LanguageCodes) {
  // Indexes 0 and 10 give an empty code; 1 to 9 give two-letter codes, and the loop walks all
  // eleven.
  const char* codes[] = {"", "en", "fr", "ar", "el", "zh", "de", "es", "cs", "hu", ""};
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(DeviceLanguageCode(i), codes[i]) << i;
}

TEST(KVXDeviceInfos, TheRESTDeviceFieldsDropTheBracesAndWaitForTheMetadata) {
  auto config = MakeKVX<TFakeConfig>();
  // The stored id already carries braces here, and the device fields must drop them even before
  // AsJSON has run.
  config->FId = "{0A1B2C3D-0000-4000-8000-000000000001}";
  auto infos = NewDeviceInfos(TKVXPtr<IKVXBaseConfig>(config), {"os", "Asia/Tokyo"});
  auto before = TKVXRESTHelper::GetDeviceInfoFields(infos);
  EXPECT_EQ(before.installUid, "0A1B2C3D-0000-4000-8000-000000000001");
  // The device type is fixed; it is not taken from the OS string passed in.
  EXPECT_EQ(before.type, "Windows32");
  // metadata stays empty until AsJSON builds it.
  EXPECT_FALSE(before.metadata);
  infos->AsJSON();
  auto after = TKVXRESTHelper::GetDeviceInfoFields(infos);
  ASSERT_TRUE(after.metadata);
  EXPECT_EQ(after.metadata->at("timezone"), "Asia/Tokyo");
  // Changing the stored id afterwards shows that installUid is read from the configuration at each
  // call, and an id without braces passes through unchanged.
  config->FId = "no-braces";
  EXPECT_EQ(TKVXRESTHelper::GetDeviceInfoFields(infos).installUid, "no-braces");
}

}  // namespace
}  // namespace kvx
