/*
 * Tests of TKVXClientConfigEx over a TKVXClientConfig model and an ini config, each in a fresh
 * temporary folder: moving Config.xml and older ini layouts into config.ini, kiosk and
 * notification keys, copies of damaged files, servers from a master file, and export and import
 * for the version manager. Make() builds the whole stack anew over the files on disk, so a second
 * call acts as a restart, and FIni always belongs to the latest call. Results are checked on disk
 * through ReadFile, a raw TKVXIniParser, or a freshly loaded ini config.
 */
#include "config/KVXClientConfigEx.h"

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"
#include "config/credentials/KVXSecurePasswordStore.h"
#include "config/ini/KVXIniConfigImpl.h"
#include "config/ini/KVXIniParser.h"
#include "config/legacy/KVXProxySettingsImpl.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// Config.xml text with language 3, InstallUUID {ID-1}, one server at p.example with login bob and
// a stored password, proxy px.lan:3128 and video device Cam. ARememberMe sets only the RememberMe
// attribute, which decides whether the password reaches config.ini.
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
  // P is the user's config.ini, V the ".v170" set-aside copy that every migration test expects to
  // be gone afterwards, X the old Config.xml and M the master file.
  std::string P() const { return FDir.File("config.ini"); }
  std::string V() const { return P() + ".v170"; }
  std::string X() const { return FDir.File("Config.xml"); }

  std::string M() const { return FDir.File("master.ini"); }
  // The retry wrapper gets an empty wait callback, so retries never pause. FIni is reassigned on
  // each call, so after a second Make the earlier config is no longer reachable through it.
  TKVXPtr<TKVXClientConfigEx> Make() {
    auto model = MakeKVX<TKVXClientConfig>(
        MakeKVX<TKVXRetryOpenFile>(MakeKVX<TKVXFileSystem>(), [](std::chrono::milliseconds) {}),
        false, MakeKVX<TKVXProxySettingsCache>(), test::Fixture(""), X());
    FIni = MakeIniConfig(P(), M());
    return MakeKVX<TKVXClientConfigEx>(model, FIni, M());
  }
  // Collects the contents of every file named "config.ini.damaged-…". Directory order is
  // unspecified, so the tests compare the result only against a single expected copy.
  std::vector<std::string> DamagedCopies() const {
    std::vector<std::string> copies;
    for (auto& e : fs::directory_iterator(FDir.File("")))
      if (e.path().filename().string().rfind("config.ini.damaged-", 0) == 0)
        copies.push_back(ReadFile(e.path().string()));
    return copies;
  }
  // Reads config.ini raw, so tests can see sections and keys that the typed config does not
  // expose.
  TKVXPtr<TKVXIniParser> ParseP() {
    auto parser = MakeKVX<TKVXIniParser>();
    parser->LoadFromFile(P());
    return parser;
  }

  TTempDir FDir;
  TKVXPtr<IKVXIniConfig> FIni;
};

// With no files present, config.ini is written, Config.xml is not, and two servers appear: "1" at
// the public default address and "2" with an empty address.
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
  // config.ini is removed on each pass, so both passes migrate from the Config.xml just written
  // rather than from the previous result.
  for (bool remember : {true, false}) {
    SCOPED_TRACE(remember);
    fs::remove(P());
    WriteFile(X(), ConfigXml(remember));
    auto c = Make();
    EXPECT_FALSE(fs::exists(X()));
    // The master path names a file that does not exist, so only the user's own file is read back.
    auto reread = MakeIniConfig(P(), FDir.File("master-none.ini"));
    reread->Load();
    EXPECT_EQ(reread->Global().Language, 3);
    EXPECT_EQ(reread->Global().InstallUUID, "{ID-1}");
    EXPECT_EQ(reread->AudioVideo().VideoDevice, "Cam");
    EXPECT_EQ(reread->Proxy().Host, "px.lan");
    EXPECT_EQ(reread->Proxy().Port, 3128);
    ASSERT_EQ(reread->Servers().size(), 1u);
    EXPECT_EQ(reread->Servers()[0].Address, "https://p.example/");
    // The password is carried over only when RememberMe is true.
    EXPECT_EQ(reread->Servers()[0].Password.ToString(), remember ? "wc:stored" : "");
    EXPECT_EQ(reread->Server().Selected, "1");
    EXPECT_EQ(c->GetRSServers()->GetItems(0)->GetLogin(), "bob");
  }
}

TEST_F(ClientConfigExTest, UnreadableConfigXmlIsKept) {
  // A version this code cannot read: migration gives up and the file stays byte for byte.
  const std::string broken = "<Config version=\"3.0\"/>";
  WriteFile(X(), broken);
  Make();
  EXPECT_EQ(ReadFile(X()), broken);
}

// A [Config] section marks the old layout. Its values move into the typed fields, the section
// disappears, and no ".v170" copy is left behind.
TEST_F(ClientConfigExTest, OldLayoutIsSetAsideAndLaidOverAFreshFile) {
  WriteFile(P(), "[Config]\r\nCaptureCard=CamX\r\n");
  Make();
  EXPECT_FALSE(fs::exists(V()));
  auto parser = ParseP();
  EXPECT_FALSE(parser->SectionExists("Config"));
  EXPECT_EQ(FIni->AudioVideo().CaptureCard, "CamX");
}

TEST_F(ClientConfigExTest, VersionManagerCopyIsNotMoved) {
  // The leading "; VVM" line marks a version-manager copy, which keeps its old layout untouched.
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
  // Merge order: V's values are read first and P's are laid over them. CaptureCard therefore ends
  // as "New", while AudioCaptureCard, found only in V, survives.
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
  // The kiosk switch in either of its two places turns on six kiosk settings and is removed from
  // the file.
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
  // A [Kiosk mode] section without Enabled turns nothing on and gains no switch.
  WriteFile(P(), "[Kiosk mode]\r\nRefreshMS=5000\r\n");
  Make();
  EXPECT_FALSE(FIni->KioskMode().FullScreen);
  EXPECT_FALSE(ParseP()->KeyExists("Kiosk mode", "Enabled"));
  EXPECT_FALSE(ParseP()->KeyExists("Config", "KioskMode"));
}

TEST_F(ClientConfigExTest, NotificationSongBecomesTheMuteMode) {
  // The key comes before any section header, so it belongs to the section named "". false becomes
  // mnAlways, which is written as "2".
  WriteFile(P(), "NotificationSong=false\r\n[Audio video]\r\n");
  auto c = Make();
  EXPECT_EQ(c->GetMuteNotifications(), TKVXMuteNotifications::mnAlways);
  EXPECT_EQ(FIni->Global().MuteNotifications, int32_t(TKVXMuteNotifications::mnAlways));
  auto parser = ParseP();
  EXPECT_FALSE(parser->KeyExists("", "NotificationSong"));
  EXPECT_EQ(parser->GetKey("", "MuteNotifications")->Value, "2");
}

// The migration rewrites a damaged file only after keeping it aside, and reads it as the
// configuration does: the lines after the damage survive.
TEST_F(ClientConfigExTest, MigrationKeepsADamagedFileAside) {
  struct TCase {
    const char* Name;
    std::string Text;
  };
  // The second text needs the s suffix: as a plain literal it would end at the NUL, and "X" and
  // the [Window] lines would be lost.
  const TCase cases[] = {
      {"kiosk switch and a stray quote",
       "[Kiosk mode]\r\nEnabled = true\r\n[Audio video]\r\nVideoDevice = \"Cam\r\n"
       "[Window]\r\nWidth = 1024\r\n"},
      {"old layout with a NUL",
       "[Config]\r\nCaptureCard = Cam\0X\r\n[Window]\r\nWidth = 1024\r\n"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The folder is emptied before each case, so DamagedCopies sees only this case's copy.
    for (auto& e : fs::directory_iterator(FDir.File(""))) fs::remove(e.path());
    WriteFile(P(), c.Text);
    Make();
    EXPECT_EQ(DamagedCopies(), std::vector<std::string>{c.Text});
    EXPECT_FALSE(fs::exists(V()));
    // Width lies past the damage in both texts, so reading it back shows that the rest of the file
    // was parsed.
    EXPECT_EQ(FIni->Window().Width, 1024);
    auto reread = MakeIniConfig(P(), M());
    reread->Load();
    EXPECT_EQ(reread->Window().Width, 1024);
  }
  // FIni here comes from the second case: the value keeps its NUL and the X after it.
  EXPECT_EQ(FIni->AudioVideo().CaptureCard, "Cam\0X"s);
}

TEST_F(ClientConfigExTest, VersionManagerCopiesOfBothLayoutsAreRecognised) {
  auto c = Make();
  c->SetLanguage(4);
  // 17.0.5 exports the old layout with a [Config] section and 17.1.11 the new one. Both carry the
  // version-manager mark.
  for (const char* version : {"17.0.5", "17.1.11"}) {
    SCOPED_TRACE(version);
    const std::string copy = FDir.File(std::string("vm-") + version + ".ini");
    c->ExportIniConfigForVersionManager(copy, TKVXProtocolVersion::FromString(version));
    auto parser = MakeKVX<TKVXIniParser>();
    parser->LoadFromFile(copy);
    EXPECT_TRUE(IsVersionManagerCopy(*parser));
    // Put in place of the user's file, the old layout's copy is not taken for an old file.
    fs::copy_file(copy, P(), fs::copy_options::overwrite_existing);
    Make();
    EXPECT_FALSE(fs::exists(V()));
    // Copied over config.ini, neither copy is set aside or rewritten, so [Config] remains only for
    // 17.0.5.
    EXPECT_EQ(ParseP()->SectionExists("Config"), std::string(version) == "17.0.5");
  }
  auto plain = MakeKVX<TKVXIniParser>();
  plain->LoadFromFile(test::Fixture("legacy_1705.ini"));
  EXPECT_FALSE(IsVersionManagerCopy(*plain));
}

// Two master servers: Main with OnlySSO and Backup. The user's file refers to Main by its address.
const char* const MasterServers =
    "[Server.Main]\r\nAddress = shared.example.com\r\nOnlySSO = true\r\n"
    "[Server.Backup]\r\nAddress = backup.example.com\r\n";

// A save through the joined configuration writes the user's own servers and what the user added
// to a master server, never the master's servers themselves.
TEST_F(ClientConfigExTest, MasterServersStayOutOfTheUsersFile) {
  WriteFile(M(), MasterServers);
  // The user's Server.1 has Main's address, so the joined list has three entries: Main, Backup and
  // the user's own server.
  WriteFile(P(),
            "[Server]\r\nRememberMe = true\r\n[Server.1]\r\nAddress = shared.example.com\r\n"
            "Login = alice\r\n[Server.2]\r\nAddress = own.example.com\r\nLogin = bob\r\n");
  auto c = Make();
  ASSERT_EQ(c->GetRSServers()->Count(), 3);
  c->GetRSServers()->GetItems(2)->SetIsSelected(true);
  c->Save();
  std::string text = ReadFile(P());
  EXPECT_EQ(text.find("backup.example.com"), std::string::npos) << text;
  EXPECT_EQ(text.find("OnlySSO = true"), std::string::npos) << text;
  // The user's login is saved under the master's section name, without the master's own keys.
  EXPECT_NE(text.find("[Server.Main]\r\nAddress = shared.example.com\r\nLogin = alice\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Address = own.example.com\r\nLogin = bob\r\n"), std::string::npos);
  c = Make();
  ASSERT_EQ(FIni->Servers().size(), 3u);
  EXPECT_EQ(FIni->Servers()[0].Login, "alice");
  // The selection of the third server survives the save and the restart.
  EXPECT_EQ(FIni->Server().Selected, FIni->Servers()[2].Name);
  EXPECT_EQ(FIni->Servers()[2].Address, "own.example.com");

  // The administrator moves a server: no copy of its old address is left behind.
  WriteFile(M(),
            "[Server.Main]\r\nAddress = shared.example.com\r\nOnlySSO = true\r\n"
            "[Server.Backup]\r\nAddress = backup2.example.com\r\n");
  c = Make();
  std::vector<std::string> addresses;
  for (const auto& item : FIni->Servers()) addresses.push_back(item.Address);
  // Master servers come first in the master file's order and the user's own server last. The old
  // backup address is gone, even from the saved file.
  EXPECT_EQ(addresses, (std::vector<std::string>{"shared.example.com", "backup2.example.com",
                                                 "own.example.com"}));
  c->Save();
  EXPECT_EQ(ReadFile(P()).find("backup"), std::string::npos) << ReadFile(P());
}

// A user's server is never named like a master server: the two sections would merge.
TEST_F(ClientConfigExTest, OwnServersNeverTakeAMasterName) {
  // The master holds "2", so the user's server is listed second under "3".
  WriteFile(M(), "[Server.2]\r\nAddress = m.example.com\r\n");
  WriteFile(P(), "[Server.1]\r\nAddress = own.example.com\r\nLogin = bob\r\n");
  auto c = Make();
  ASSERT_EQ(FIni->Servers().size(), 2u);
  EXPECT_EQ(FIni->Servers()[1].Name, "3");
  c->GetRSServers()->GetItems(0)->SetLogin("ann");  // an addition to the master's server
  c->Save();
  Make();
  ASSERT_EQ(FIni->Servers().size(), 2u);
  EXPECT_EQ(FIni->Servers()[0].Login, "ann");
  EXPECT_EQ(FIni->Servers()[1].Address, "own.example.com");
  EXPECT_EQ(FIni->Servers()[1].Login, "bob");
}

TEST_F(ClientConfigExTest, MigrationWithAMasterFile) {
  WriteFile(M(), MasterServers);
  // Config.xml knew the master's server under its address, with the user's login.
  std::string xml = ConfigXml(true);
  xml.replace(xml.find("https://p.example/"), 18, "shared.example.com");
  xml.replace(xml.find("</RSServers>"), 0,
              "<RSServer IsPublic=\"false\"><Address>own.example.com</Address>"
              "<Login>carl</Login><Password></Password></RSServer>");
  WriteFile(X(), xml);
  Make();
  EXPECT_FALSE(fs::exists(X()));
  const std::string text = ReadFile(P());
  EXPECT_EQ(text.find("backup.example.com"), std::string::npos) << text;
  // Matched by address, the XML's login and password end up under the master's section name.
  EXPECT_NE(text.find("[Server.Main]\r\nAddress = shared.example.com\r\nLogin = bob\r\n"
                      "Password = wc:stored\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Address = own.example.com\r\nLogin = carl\r\n"), std::string::npos);
}

// An older version's file read over the current values, then the migration: what that layout
// cannot hold (servers, the language) stays as it was, and the master stays out.
TEST_F(ClientConfigExTest, ImportOfAnOlderVersionKeepsWhatItCannotHold) {
  WriteFile(M(), MasterServers);
  WriteFile(P(), "Language = 3\r\n[Server.1]\r\nAddress = own.example.com\r\nLogin = bob\r\n");
  auto c = Make();
  const std::string old = FDir.File("old.ini");
  // The old [Config] layout, including a passive remote room; 17.0.5 tells the import which layout
  // to expect.
  WriteFile(old,
            "[Config]\r\nCaptureCard = Old cam\r\nPassiveRemoteRoom = r@example.com\r\n"
            "PassiveRemoteRoomTitle = Room\r\n");
  c->ImportIniConfig(old, TKVXProtocolVersion::FromString("17.0.5"));
  EXPECT_EQ(FIni->AudioVideo().CaptureCard, "Old cam");
  // The language set before the import stays 3.
  EXPECT_EQ(c->GetLanguage(), 3);
  ASSERT_EQ(FIni->PassiveRemoteRooms().size(), 1u);
  std::vector<std::string> addresses;
  for (const auto& item : FIni->Servers()) addresses.push_back(item.Address);
  EXPECT_EQ(addresses, (std::vector<std::string>{"shared.example.com", "backup.example.com",
                                                 "own.example.com"}));
  c->Save();
  const std::string text = ReadFile(P());
  EXPECT_EQ(text.find("backup.example.com"), std::string::npos) << text;
  EXPECT_NE(text.find("Address = own.example.com\r\nLogin = bob\r\n"), std::string::npos);
  EXPECT_NE(text.find("CaptureCard = Old cam\r\n"), std::string::npos);
}

// What a copy for the version manager holds comes back whole when the copy is read back.
TEST_F(ClientConfigExTest, ExportImportRoundTrip) {
  auto c = Make();
  c->SetLanguage(6);
  c->GetAudioVideoSettings()->SetVideoDevice("Cam R");
  c->GetProxySettings()->SetProxy("px.lan");
  c->GetProxySettings()->SetPassword("pw");
  c->GetRSServers()->GetItems(1)->SetAddress("own.example.com");
  c->Save();
  // Both versions write to the same path, so each pass reads back only its own export. CaptureCard
  // is changed between export and import to show that the import really restores it.
  for (const char* version : {"17.1.11", "17.0.5"}) {
    SCOPED_TRACE(version);
    const auto v = TKVXProtocolVersion::FromString(version);
    const std::string copy = FDir.File("copy.ini");
    FIni->AudioVideo().CaptureCard = "Cam C";
    c->ExportIniConfigForVersionManager(copy, v);
    FIni->AudioVideo().CaptureCard = "Mine";
    c->ImportIniConfig(copy, v);
    EXPECT_EQ(FIni->AudioVideo().CaptureCard, "Cam C");
    // What the older layout has no place for stays as it was.
    EXPECT_EQ(c->GetLanguage(), 6);
    EXPECT_EQ(c->GetAudioVideoSettings()->GetVideoDevice(), "Cam R");
    EXPECT_EQ(c->GetProxySettings()->GetPassword(), "pw");
    ASSERT_EQ(c->GetRSServers()->Count(), 2);
    EXPECT_EQ(c->GetRSServers()->GetItems(1)->GetAddress(), "own.example.com");
  }
}

TEST_F(ClientConfigExTest, SettingsObjectsSaveIntoConfigIni) {
  auto c = Make();
  auto av = c->GetAudioVideoSettings();
  av->SetVideoDevice("Cam Z");
  c->GetProxySettings()->SetProxy("px9.lan");
  // Only the audio-video object is saved, yet the proxy host set through the other settings object
  // reaches the file as well.
  av->Save();
  const std::string text = ReadFile(P());
  EXPECT_NE(text.find("VideoDevice = Cam Z\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Host = px9.lan\r\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(X()));
}

// A proxy password in Config.xml that cannot be turned back does not stop the migration: it
// reads empty and goes on to config.ini as it was.
TEST_F(ClientConfigExTest, UndecodableProxyPasswordInConfigXmlIsMigrated) {
  test::TScopedLog log;
  std::string xml = ConfigXml(true);
  xml.replace(xml.find("</Proxy>"), 0, "<ProxyUser>u</ProxyUser><ProxyPwd>wc:AAAA</ProxyPwd>");
  WriteFile(X(), xml);
  auto c = Make();
  EXPECT_FALSE(fs::exists(X()));
  EXPECT_EQ(c->GetLanguage(), 3);
  EXPECT_EQ(c->GetProxySettings()->GetPassword(), "");
  // The undecodable value is written to config.ini unchanged, under Password.
  EXPECT_NE(ReadFile(P()).find("Password = wc:AAAA\r\n"), std::string::npos) << ReadFile(P());
  bool named = false;
  for (const auto& w : log->Warnings()) {
    // No warning may contain the stored value, and at least one must name ProxyPwd.
    EXPECT_EQ(w.find("AAAA"), std::string::npos) << w;
    named = named || w.find("ProxyPwd") != std::string::npos;
  }
  EXPECT_TRUE(named);
  c->GetProxySettings()->SetPassword("fresh");
  c->Save();
  // Once a new password is saved, the old stored value no longer appears anywhere in the file.
  EXPECT_EQ(ReadFile(P()).find("wc:AAAA"), std::string::npos);
}

TEST_F(ClientConfigExTest, ExportAndImport) {
  auto c = Make();
  c->SetLanguage(5);
  // The export goes into an "export" subfolder, and reading it back shows the language.
  c->ExportClientConfig(FDir.File("export/Config.xml"));
  EXPECT_NE(ReadFile(FDir.File("export/Config.xml")).find("<Language>5</Language>"),
            std::string::npos);
  c->ExportIniConfigForVersionManager(FDir.File("vm.ini"),
                                      TKVXProtocolVersion::FromString("17.0.0"));
  // The version-manager copy carries the VVM mark that IsVersionManagerCopy recognises.
  EXPECT_NE(ReadFile(FDir.File("vm.ini")).find("VVM"), std::string::npos);
  // Never written by the running client itself.
  c->Save();
  EXPECT_FALSE(fs::exists(X()));
}

}  // namespace
}  // namespace kvx
