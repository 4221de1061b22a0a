/*
 * Tests the XML client configuration in a temporary directory. It covers defaults when the file is
 * missing, reading and ordered writing, conversion of older versions through each sheet, refusal
 * to overwrite a file it could not read, warnings that leak no file text, proxy-cache clearing and
 * save failures. Before each test the fixture installs a bug-report hook that collects messages
 * and a proxy cache that counts Clear calls, and TearDown removes the hook. Each configuration
 * gets a retry-open wrapper with a callback that ignores the wait it is given.
 */
#include "config/legacy/KVXClientConfigImpl.h"

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"
#include "config/legacy/KVXProxySettingsImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// Keeps each reported exception's message so tests can count and inspect bug reports.
class TBugReports : public TKVXInterfacedObject, public KVXUtilsbugReport {
 public:
  void MailBugReport(const std::exception& E) override { Messages.emplace_back(E.what()); }
  std::vector<std::string> Messages;
};

// Counts Clear calls and still runs the base Clear.
class TCountingCache : public TKVXProxySettingsCache {
 public:
  void Clear() override {
    ++Clears;
    TKVXProxySettingsCache::Clear();
  }
  int Clears = 0;
};

// Builds a complete document for the given version string. Values carry surrounding spaces and an
// entity-encoded GUIOptions JSON, so trimming and decoding become visible. The first server has
// only a blank address, and the notification Song switch is false.
std::string FullFile(const std::string& AVersion) {
  return "<?xml version=\"1.0\"?>\n<Config version=\"" + AVersion +
         "\" GUIOptions=\" {&quot;wizardfullname&quot;:&quot;Ann&quot;} \" InstallUUID=\"{X}\">"
         "<Avatar><Name>me</Name></Avatar>"
         "<RSServers UsePublicServer=\"false\" RememberMe=\"false\">"
         "<RSServer IsPublic=\"false\"><Address> </Address></RSServer>"
         "<RSServer IsPublic=\"false\"><Address> https://p.example/ </Address>"
         "<Login> bob </Login><Password>wc:abc</Password></RSServer></RSServers>"
         "<Proxy><UseSystemConfig>false</UseSystemConfig><UseProxy>true</UseProxy>"
         "<UseConfigScript>false</UseConfigScript><ProxyHost>px</ProxyHost>"
         "<ProxyPort>8080</ProxyPort></Proxy>"
         "<Conferencing><AudioDevice>Mic</AudioDevice><VideoQuality>3</VideoQuality>"
         "<AGC>true</AGC><CaptureSamplerate>48000</CaptureSamplerate></Conferencing>"
         "<SkinLang><SkinName> Dark </SkinName><Language>2</Language></SkinLang>"
         "<x3D><TexComp>1</TexComp><CadSpeed>2</CadSpeed>"
         "<CompatibilityMode>true</CompatibilityMode></x3D>"
         "<Notification><Song>false</Song></Notification></Config>";
}

class ClientConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FReports = MakeKVX<TBugReports>();
    // The hook is global, so it is reset in TearDown to keep one test's reports out of the next.
    SetGlobalUtilsBugReport(FReports);
    FCache = MakeKVX<TCountingCache>();
  }
  void TearDown() override { SetGlobalUtilsBugReport(nullptr); }

  // ALoad chooses whether the constructor loads the file; the other arguments are the opener, the
  // counting cache, the fixture path and the config file path.
  TKVXPtr<TKVXClientConfig> Make(bool ALoad = true) {
    return MakeKVX<TKVXClientConfig>(
        MakeKVX<TKVXRetryOpenFile>(MakeKVX<TKVXFileSystem>(), [](std::chrono::milliseconds) {}),
        ALoad, FCache, test::Fixture(""), File());
  }
  // The file sits in a subdirectory, so Write must create the directories before writing.
  std::string File() const { return FDir.File("sub/Config.xml"); }
  void Write(const std::string& AText) {
    fs::create_directories(fs::path(File()).parent_path());
    WriteFile(File(), AText);
  }

  TTempDir FDir;
  TKVXPtr<TBugReports> FReports;
  TKVXPtr<TCountingCache> FCache;
};

// With no file, loading yields defaults, including two servers with the public one first, and
// writes the file out.
TEST_F(ClientConfigTest, MissingFileGivesTheDefaultsAndIsWritten) {
  auto c = Make();
  EXPECT_EQ(c->GetSkinName(), "Modern");
  EXPECT_EQ(c->GetLanguage(), -1);
  EXPECT_EQ(c->GetConfigFileVersion(), "2.1");
  EXPECT_TRUE(c->GetRememberMe());
  EXPECT_EQ(c->GetMuteNotifications(), TKVXMuteNotifications::mnNever);
  auto servers = c->GetRSServers();
  ASSERT_EQ(servers->Count(), 2);
  EXPECT_TRUE(servers->GetItems(0)->GetIsPublic());
  EXPECT_EQ(servers->GetItems(0)->GetAddress(), DefaultPublicServerAddress());
  EXPECT_EQ(servers->GetItems(1)->GetAddress(), "");
  EXPECT_EQ(c->GetGUIOptions(), R"({"dontShowMeetingWizard":false,"wizardfullname":""})");
  EXPECT_TRUE(fs::exists(File()));
}

TEST_F(ClientConfigTest, ReadsTheFileAndWritesItInOrder) {
  Write(FullFile("2.1"));
  auto c = Make();
  ASSERT_TRUE(c->LoadedFromFile());
  auto servers = c->GetRSServers();
  // The file holds two servers, but the one whose address is only a space is dropped after
  // trimming.
  ASSERT_EQ(servers->Count(), 1);  // the entry without address is skipped
  EXPECT_EQ(servers->GetItems(0)->GetAddress(), "https://p.example/");
  EXPECT_EQ(servers->GetItems(0)->GetLogin(), "bob");
  EXPECT_TRUE(servers->GetItems(0)->GetIsSelected());
  EXPECT_FALSE(c->GetRememberMe());
  EXPECT_EQ(c->GetSkinName(), "Dark");
  EXPECT_EQ(c->GetLanguage(), 2);
  EXPECT_EQ(c->GetMuteNotifications(), TKVXMuteNotifications::mnAlways);
  EXPECT_EQ(c->GetMeetingSetupFullname(), "Ann");
  EXPECT_EQ(c->GetInstallUUID(), "{X}");
  EXPECT_EQ(c->GetAudioVideoSettings()->GetVideoQuality(), 3);
  // Reset would give 5; 3 is what the loader uses for a value the file does not carry.
  EXPECT_EQ(c->GetAudioVideoSettings()->GetBFilterRadius(), 3);  // the file's default
  EXPECT_FALSE(c->GetAudioVideoSettings()->GetConfSendAudio());
  EXPECT_TRUE(c->GetAudioVideoSettings()->GetAEC());  // unreadable: reset value kept
  EXPECT_EQ(c->GetProxySettings()->GetProxy(), "px");

  // Two changes are made before writing: a new mute mode and a device name beginning with "Default
  // - ".
  c->SetMuteNotifications(TKVXMuteNotifications::mnInMeeting);
  c->GetAudioVideoSettings()->SetAudioDevice("Default - Mic");
  c->WriteToFile();
  const std::string out = ReadFile(File());
  // Elements the writer does not know, such as AGC and CaptureSamplerate, are dropped on save.
  EXPECT_EQ(out.find("AGC"), std::string::npos);
  EXPECT_EQ(out.find("CaptureSamplerate"), std::string::npos);
  EXPECT_NE(out.find("<Song>false</Song>"), std::string::npos);
  EXPECT_NE(out.find("<AudioDevice></AudioDevice>"), std::string::npos);
  EXPECT_NE(out.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
  EXPECT_NE(out.find("\n  <Avatar>\n    <Name>me</Name>"), std::string::npos);
  // Root attributes, then the children, in the file's order.
  const std::vector<std::string> order = {
      "version=", "GUIOptions=",    "InstallUUID=", "<Avatar>", "<RSServers",
      "<Proxy>",  "<Conferencing>", "<SkinLang>",   "<x3D>",    "<Notification>"};
  // Each search starts where the previous item was found, so a missing or out-of-order item fails
  // the loop.
  size_t pos = 0;
  for (const auto& item : order) {
    const size_t at = out.find(item, pos);
    ASSERT_NE(at, std::string::npos) << item;
    pos = at;
  }
  // The written Song switch is still false, which loads as mnAlways, so mnInMeeting does not come
  // back; the "Default - Mic" device comes back empty.
  auto again = Make();
  EXPECT_EQ(again->GetMuteNotifications(), TKVXMuteNotifications::mnAlways);
  EXPECT_EQ(again->GetAudioVideoSettings()->GetAudioDevice(), "");
}

// A 1.9 file must pass through the 19-to-20 sheet and then the 20-to-21 sheet. Afterwards it
// reports version 2.1, the converted text is written back, a .bak file exists, and no bug report
// is filed.
TEST_F(ClientConfigTest, OlderFileIsConvertedThroughEachSheetInOrder) {
  Write(FullFile("1.9"));
  auto c = Make();
  EXPECT_TRUE(c->LoadedFromFile());
  EXPECT_EQ(c->GetConfigFileVersion(), "2.1");
  EXPECT_EQ(c->GetLanguage(), 2);
  // The second sheet turns the first one's mark into its own: the order is proven.
  const std::string converted = ReadFile(File());
  EXPECT_NE(converted.find("<Step20to21 after=\"Step19to20\"/>"), std::string::npos);
  EXPECT_NE(ReadFile(File() + ".bak").find("<Step19to20/>"), std::string::npos);
  EXPECT_TRUE(FReports->Messages.empty());
}

TEST_F(ClientConfigTest, NewerOrUnconvertibleFilesKeepDefaultsAndStayUntouched) {
  // A newer version, a too-old version and an unparsable one all fail to load. In each case the
  // defaults stay, the file is left byte for byte with no .bak, and exactly one bug report is
  // filed.
  for (const std::string version : {"2.2", "1.5", "garbage"}) {
    SCOPED_TRACE(version);
    const std::string text = FullFile(version);
    Write(text);
    // The fixture's collector is shared across iterations, so it is emptied each time.
    FReports->Messages.clear();
    auto c = Make();
    EXPECT_FALSE(c->LoadedFromFile());
    EXPECT_EQ(c->GetSkinName(), "Modern");
    EXPECT_EQ(ReadFile(File()), text);
    EXPECT_FALSE(fs::exists(File() + ".bak"));
    EXPECT_EQ(FReports->Messages.size(), 1u);
  }
}

TEST_F(ClientConfigTest, UnreadableFileIsNeverOverwrittenWithDefaults) {
  // Current version, but a required value is missing: the file stays as the user left it.
  const std::string text =
      "<Config version=\"2.1\"><SkinLang><SkinName>Dark</SkinName>"
      "</SkinLang></Config>";
  Write(text);
  // TScopedLog captures log output for this scope so its warnings can be checked.
  test::TScopedLog log;
  auto c = Make();
  EXPECT_FALSE(c->LoadedFromFile());
  EXPECT_EQ(c->GetSkinName(), "Modern");
  EXPECT_EQ(ReadFile(File()), text);
  EXPECT_FALSE(log->Warnings().empty());
}

// A file that cannot be read is reported without the text it holds: what fails to parse may be
// a password typed where a number or a switch goes.
TEST_F(ClientConfigTest, ReadFailuresNeverLogTheFilesText) {
  // Replaces the first occurrence of AFrom; here it plants a marker where a number or a switch is
  // expected.
  auto with = [](std::string AText, const std::string& AFrom, const std::string& ATo) {
    AText.replace(AText.find(AFrom), AFrom.size(), ATo);
    return AText;
  };
  const std::string full = FullFile("2.1");
  for (const std::string& text : {with(full, "<ProxyPort>8080", "<ProxyPort>s3cr3t"),
                                  with(full, "<UseProxy>true", "<UseProxy>s3cr3t"),
                                  with(full, "<Language>2", "<Language>s3cr3t")}) {
    SCOPED_TRACE(text);
    Write(text);
    test::TScopedLog log;
    auto c = Make();
    EXPECT_FALSE(c->LoadedFromFile());
    ASSERT_FALSE(log->Warnings().empty());
    // No warning may contain the planted marker.
    for (const auto& w : log->Warnings()) EXPECT_EQ(w.find("s3cr3t"), std::string::npos) << w;
  }
}

// A missing file is written during loading, so the counter is reset first. An unchanged write
// clears nothing, and only the first write after the proxy change clears the cache.
TEST_F(ClientConfigTest, ChangedProxyClearsTheCacheOnce) {
  auto c = Make();
  FCache->Clears = 0;
  c->WriteToFile();
  EXPECT_EQ(FCache->Clears, 0);
  c->GetProxySettings()->SetProxy("other");
  c->WriteToFile();
  c->WriteToFile();
  EXPECT_EQ(FCache->Clears, 1);
}

// The no-save variant writes nothing, neither for the missing file at load nor on an explicit
// Save.
TEST_F(ClientConfigTest, NoSaveVariantWritesNothing) {
  auto c = MakeKVX<TKVXClientConfigNoSave>(
      MakeKVX<TKVXRetryOpenFile>(MakeKVX<TKVXFileSystem>(), [](std::chrono::milliseconds) {}), true,
      FCache, test::Fixture(""), File());
  EXPECT_FALSE(fs::exists(File()));
  c->Save();
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(ClientConfigTest, TrySaveReportsAccessViolations) {
  // SaveToFile throws with an access-violation message; TrySave must catch it, return false and
  // file exactly one bug report.
  class TFailing : public TKVXClientConfig {
   public:
    using TKVXClientConfig::TKVXClientConfig;
    void SaveToFile() override { throw EKVXException("Access Violation at 0"); }
  };
  auto c = MakeKVX<TFailing>(
      MakeKVX<TKVXRetryOpenFile>(MakeKVX<TKVXFileSystem>(), [](std::chrono::milliseconds) {}),
      false, FCache, test::Fixture(""), File());
  EXPECT_FALSE(c->TrySave());
  EXPECT_EQ(FReports->Messages.size(), 1u);
}

}  // namespace
}  // namespace kvx
