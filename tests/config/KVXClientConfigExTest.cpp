#include "config/KVXClientConfigEx.h"

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"
#include "config/ini/KVXIniConfigImpl.h"
#include "config/ini/KVXIniParser.h"
#include "config/legacy/KVXProxySettingsImpl.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

std::string ConfigXml(bool ARememberMe) {
  return std::string(
             "<Config version=\"2.1\" GUIOptions=\"{}\" InstallUUID=\"{ID-1}\">"
             "<RSServers UsePublicServer=\"false\" RememberMe=\"") +
         (ARememberMe ? "true" : "false") +
         "\"><RSServer IsPublic=\"false\"><Address>https://p.example/</Address>"
         "<Login>bob</Login><Password>wc:stored</Password></RSServer></RSServers>"
         "<Proxy><UseSystemConfig>false</UseSystemConfig><UseProxy>true</UseProxy>"
         "<UseConfigScript>false</UseConfigScript><ProxyHost>px.lan</ProxyHost>"
         "<ProxyPort>3128</ProxyPort></Proxy>"
         "<Conferencing><VideoDevice>Cam</VideoDevice><VideoQuality>1</VideoQuality>"
         "</Conferencing><SkinLang><Language>3</Language></SkinLang>"
         "<x3D><TexComp>4</TexComp><CadSpeed>0</CadSpeed>"
         "<CompatibilityMode>false</CompatibilityMode></x3D></Config>";
}

class ClientConfigExTest : public ::testing::Test {
 protected:
  std::string P() const { return FDir.File("config.ini"); }
  std::string V() const { return P() + ".v170"; }
  std::string X() const { return FDir.File("Config.xml"); }

  TKVXPtr<TKVXClientConfigEx> Make() {
    auto model = MakeKVX<TKVXClientConfig>(
        MakeKVX<TKVXRetryOpenFile>(MakeKVX<TKVXFileSystem>(), [](std::chrono::milliseconds) {}),
        false, MakeKVX<TKVXProxySettingsCache>(), test::Fixture(""), X());
    FIni = MakeIniConfig(P(), FDir.File("master-none.ini"));
    return MakeKVX<TKVXClientConfigEx>(model, FIni, FDir.File("master-none.ini"));
  }
  TKVXPtr<TKVXIniParser> ParseP() {
    auto parser = MakeKVX<TKVXIniParser>();
    parser->LoadFromFile(P());
    return parser;
  }

  TTempDir FDir;
  TKVXPtr<IKVXIniConfig> FIni;
};

TEST_F(ClientConfigExTest, FirstStartWithNoFiles) {
  auto c = Make();
  EXPECT_TRUE(fs::exists(P()));
  EXPECT_FALSE(fs::exists(X()));
  EXPECT_EQ(c->GetSkinName(), "Modern");
  ASSERT_EQ(FIni->Servers().size(), 2u);
  EXPECT_EQ(FIni->Servers()[0].Name, "1");
  EXPECT_EQ(FIni->Servers()[0].Address, DefaultPublicServerAddress());
  EXPECT_EQ(FIni->Servers()[1].Name, "2");
  EXPECT_EQ(FIni->Servers()[1].Address, "");
}

TEST_F(ClientConfigExTest, ConfigXmlMovesIntoConfigIniAndIsRemoved) {
  for (bool remember : {true, false}) {
    SCOPED_TRACE(remember);
    fs::remove(P());
    WriteFile(X(), ConfigXml(remember));
    auto c = Make();
    EXPECT_FALSE(fs::exists(X()));
    auto reread = MakeIniConfig(P(), FDir.File("master-none.ini"));
    reread->Load();
    EXPECT_EQ(reread->Global().Language, 3);
    EXPECT_EQ(reread->Global().InstallUUID, "{ID-1}");
    EXPECT_EQ(reread->AudioVideo().VideoDevice, "Cam");
    EXPECT_EQ(reread->Proxy().Host, "px.lan");
    EXPECT_EQ(reread->Proxy().Port, 3128);
    ASSERT_EQ(reread->Servers().size(), 1u);
    EXPECT_EQ(reread->Servers()[0].Address, "https://p.example/");
    EXPECT_EQ(reread->Servers()[0].Password.ToString(), remember ? "wc:stored" : "");
    EXPECT_EQ(reread->Server().Selected, "1");
    EXPECT_EQ(c->GetRSServers()->GetItems(0)->GetLogin(), "bob");
  }
}

TEST_F(ClientConfigExTest, UnreadableConfigXmlIsKept) {
  const std::string broken = "<Config version=\"3.0\"/>";
  WriteFile(X(), broken);
  Make();
  EXPECT_EQ(ReadFile(X()), broken);
}

TEST_F(ClientConfigExTest, OldLayoutIsSetAsideAndLaidOverAFreshFile) {
  WriteFile(P(), "[Config]\r\nCaptureCard=CamX\r\n");
  Make();
  EXPECT_FALSE(fs::exists(V()));
  auto parser = ParseP();
  EXPECT_FALSE(parser->SectionExists("Config"));
  EXPECT_EQ(FIni->AudioVideo().CaptureCard, "CamX");
}

TEST_F(ClientConfigExTest, VersionManagerCopyIsNotMoved) {
  WriteFile(P(), "; VVM\r\n[Config]\r\nCaptureCard=CamX\r\n");
  Make();
  EXPECT_FALSE(fs::exists(V()));
  EXPECT_TRUE(ParseP()->SectionExists("Config"));
}

TEST_F(ClientConfigExTest, StaleSetAsideFileIsMergedFirst) {
  // Alone: the migration simply finishes.
  WriteFile(V(), "[Config]\r\nCaptureCard=Old\r\n");
  Make();
  EXPECT_FALSE(fs::exists(V()));
  EXPECT_EQ(FIni->AudioVideo().CaptureCard, "Old");

  // Beside a new old-layout file: the stale values first, the file's own over them.
  fs::remove(P());
  WriteFile(V(), "[Config]\r\nCaptureCard=Old\r\nAudioCaptureCard=OldMic\r\n");
  WriteFile(P(), "[Config]\r\nCaptureCard=New\r\n");
  ASSERT_NO_THROW(Make());
  EXPECT_FALSE(fs::exists(V()));
  EXPECT_EQ(FIni->AudioVideo().CaptureCard, "New");
  EXPECT_EQ(FIni->AudioVideo().AudioCaptureCard, "OldMic");
}

TEST_F(ClientConfigExTest, KioskKeysInBothPlaces) {
  struct TCase {
    const char* File;
    const char* Section;
    const char* Key;
  };
  for (const TCase& c : {TCase{"[Kiosk mode]\r\nEnabled=true\r\n", "Kiosk mode", "Enabled"},
                         TCase{"[Config]\r\nKioskMode=true\r\n", "Config", "KioskMode"}}) {
    SCOPED_TRACE(c.File);
    fs::remove(P());
    WriteFile(P(), c.File);
    Make();
    const auto& k = FIni->KioskMode();
    EXPECT_TRUE(k.FullScreen);
    EXPECT_EQ(k.FullScreenNumber, 0);
    EXPECT_TRUE(k.DisableFileTransfer);
    EXPECT_TRUE(k.DisableLaunchOnStartupOption);
    EXPECT_TRUE(k.DisableSimplifiedUI);
    EXPECT_TRUE(k.VirtualKeyboard);
    EXPECT_FALSE(ParseP()->KeyExists(c.Section, c.Key));
    EXPECT_FALSE(fs::exists(V()));
    // The switch is gone: the next start changes nothing.
    Make();
    EXPECT_FALSE(ParseP()->KeyExists(c.Section, c.Key));
  }
  fs::remove(P());
  WriteFile(P(), "[Kiosk mode]\r\nRefreshMS=5000\r\n");
  Make();
  EXPECT_FALSE(FIni->KioskMode().FullScreen);
  EXPECT_FALSE(ParseP()->KeyExists("Kiosk mode", "Enabled"));
  EXPECT_FALSE(ParseP()->KeyExists("Config", "KioskMode"));
}

TEST_F(ClientConfigExTest, NotificationSongBecomesTheMuteMode) {
  WriteFile(P(), "NotificationSong=false\r\n[Audio video]\r\n");
  auto c = Make();
  EXPECT_EQ(c->GetMuteNotifications(), mnAlways);
  EXPECT_EQ(FIni->Global().MuteNotifications, int32_t(mnAlways));
  auto parser = ParseP();
  EXPECT_FALSE(parser->KeyExists("", "NotificationSong"));
  EXPECT_EQ(parser->GetKey("", "MuteNotifications")->Value, "2");
}

TEST_F(ClientConfigExTest, ExportAndImport) {
  auto c = Make();
  c->SetLanguage(5);
  c->ExportClientConfig(FDir.File("export/Config.xml"));
  EXPECT_NE(ReadFile(FDir.File("export/Config.xml")).find("<Language>5</Language>"),
            std::string::npos);
  c->ExportIniConfigForVersionManager(FDir.File("vm.ini"),
                                      TKVXProtocolVersion::FromString("17.0.0"));
  EXPECT_NE(ReadFile(FDir.File("vm.ini")).find("VVM"), std::string::npos);
  // Never written by the running client itself.
  c->Save();
  EXPECT_FALSE(fs::exists(X()));
}

}  // namespace
}  // namespace kvx
