#include "config/ini/KVXIniConfigImpl.h"

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"
#include "config/ini/KVXIniParser.h"
#include "config/ini/KVXIniPasswordBridge.h"

namespace kvx {
namespace {

using test::Fixture;
using test::ReadFile;
using test::TScopedLog;
using test::TTempDir;
using test::WriteFile;

const TKVXProtocolVersion Own = CurrentProtocolVersion();

bool AnyContains(const std::vector<std::string>& lines, std::string_view part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

class KVXIniConfig : public ::testing::Test {
 protected:
  std::string Copy(const std::string& AFixture, const std::string& AName) {
    const std::string file = FDir.File(AName);
    WriteFile(file, ReadFile(Fixture(AFixture)));
    return file;
  }
  TKVXPtr<IKVXIniConfig> LoadBasic(bool AWithMaster = true) {
    FUser = Copy("user_basic.ini", "user.ini");
    FMaster = AWithMaster ? Copy("master_basic.ini", "master.ini") : FDir.File("absent.ini");
    auto c = MakeIniConfig(FUser, FMaster);
    c->Load();
    return c;
  }

  TScopedLog FLog;
  TTempDir FDir;
  std::string FUser, FMaster;
};

TEST_F(KVXIniConfig, MasterOverridesUserOverridesDefault) {
  auto c = LoadBasic();
  EXPECT_EQ(c->AudioVideo().CaptureCard, "Master cam");  // both: master
  EXPECT_FALSE(c->AudioVideo().Denoise);                 // user only
  EXPECT_TRUE(c->AudioVideo().GainControl);              // neither: default
  EXPECT_FALSE(c->AudioVideo().AEC);                     // "True" is not "true"
  EXPECT_EQ(c->Window().Width, 800);
  EXPECT_EQ(c->Window().Height, 700);  // master's [window]: sections match in any case
  EXPECT_EQ(c->Window().Left, 0);
  EXPECT_EQ(c->Window().DefaultFont, "Open Sans");
  EXPECT_EQ(c->Network().Layer, "QUIC");
  EXPECT_TRUE(c->Global().ToolbarAtBottom);
  EXPECT_EQ(c->Global().Language, 3);
  EXPECT_EQ(c->Global().GUIOptions, "{\"a\":1}");
  EXPECT_TRUE(c->Server().RememberMe);
  EXPECT_EQ(c->Server().Selected, "2");
}

TEST_F(KVXIniConfig, RangesAndConversions) {
  auto c = LoadBasic();
  EXPECT_EQ(int32_t(c->ScreenSharing().MaxFPS), 1);
  EXPECT_EQ(int32_t(c->ScreenSharing().MaxPixels), 0);
  EXPECT_EQ(c->ScreenSharing().MaxBitrateKb, 781);
  const auto w = FLog->Warnings();
  EXPECT_TRUE(AnyContains(
      w, "config.ini: invalid value 0 not in range 1..2147483647 for [Screen sharing] MaxFPS"));
  EXPECT_TRUE(AnyContains(
      w, "config.ini: invalid value -3 not in range 0..2147483647 for [Screen sharing] MaxPixels"));
}

TEST_F(KVXIniConfig, ServerMerge) {
  auto c = LoadBasic();
  const auto& s = c->Servers();
  ASSERT_EQ(s.size(), 3u);
  // The master's entries first, in its order; the user's credentials join the matching one.
  EXPECT_EQ(s[0].Name, "Main");
  EXPECT_EQ(s[0].Address, "shared.example.com");
  EXPECT_EQ(s[0].Login, "alice");
  EXPECT_EQ(s[0].Password.ToString(), "wc:ALICE");
  EXPECT_TRUE(s[0].OnlySSO);
  EXPECT_EQ(s[1].Name, "Backup");
  EXPECT_EQ(s[1].Login, "");
  // A user server of its own is numbered on after the master's.
  EXPECT_EQ(s[2].Name, "3");
  EXPECT_EQ(s[2].Address, "own.example.com");
  EXPECT_EQ(s[2].Login, "bob");

  auto alone = LoadBasic(false);
  ASSERT_EQ(alone->Servers().size(), 2u);
  EXPECT_EQ(alone->Servers()[0].Name, "1");
  EXPECT_EQ(alone->Servers()[1].Name, "2");  // from "[Server\2]"
  EXPECT_FALSE(alone->Servers()[0].OnlySSO);
}

TEST_F(KVXIniConfig, RoomMergeDropsDuplicatesKeepsTitles) {
  auto c = LoadBasic();
  const auto& r = c->PassiveRemoteRooms();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Title, "Lobby room");
  EXPECT_EQ(r[0].Login, "lobby@example.com");
  EXPECT_EQ(r[1].Title, "Hall");

  auto alone = LoadBasic(false);
  ASSERT_EQ(alone->PassiveRemoteRooms().size(), 2u);
  EXPECT_EQ(alone->PassiveRemoteRooms()[1].Title, "Lobby");
}

TEST_F(KVXIniConfig, SaveKeepsCommentsAndLeavesMasterValuesOut) {
  auto c = LoadBasic();
  c->Window().Width = 900;
  c->Save();
  const std::string text = ReadFile(FUser);
  EXPECT_NE(text.find("; written by hand\r\n"), std::string::npos);
  EXPECT_NE(text.find("MyOwnKey = kept ; unknown to the program\r\n"), std::string::npos);
  EXPECT_NE(text.find("config_version = 17.1.11\r\n"), std::string::npos);
  EXPECT_NE(text.find("Width = 900\r\n"), std::string::npos);
  // The master's values stay out of the user's file, the user's own stay in it.
  EXPECT_NE(text.find("CaptureCard = User cam\r\n"), std::string::npos);
  EXPECT_NE(text.find("Height = 600\r\n"), std::string::npos);
  EXPECT_EQ(text.find("QUIC"), std::string::npos);
  EXPECT_NE(text.find("Layer = TCP"), std::string::npos);  // no-save section left as found
  EXPECT_NE(text.find("\r\n[Server.Main]\r\nAddress = shared.example.com\r\nLogin = alice\r\n"
                      "Password = wc:ALICE\r\n\r\n["),
            std::string::npos);
  EXPECT_EQ(text.find("Backup"), std::string::npos);
  EXPECT_NE(text.find("[Server.3]\r\nAddress = own.example.com\r\nLogin = bob\r\n"),
            std::string::npos);
  EXPECT_EQ(text.find("[Server.1]"), std::string::npos);
  EXPECT_NE(text.find("[Passive remote room.Hall]"), std::string::npos);
  EXPECT_EQ(text.find("Lobby room"), std::string::npos);

  // A later change of the master still reaches the user; without it the user's values return.
  WriteFile(FMaster, "[Audio video]\r\nCaptureCard = New master cam\r\n");
  c->Load();
  EXPECT_EQ(c->AudioVideo().CaptureCard, "New master cam");
  EXPECT_EQ(c->Window().Height, 600);
  std::filesystem::remove(FMaster);
  c->Load();
  EXPECT_EQ(c->AudioVideo().CaptureCard, "User cam");
  ASSERT_EQ(c->Servers().size(), 2u);
  EXPECT_EQ(c->Servers()[0].Login, "alice");
}

TEST_F(KVXIniConfig, SaveWithoutReloadWritesOnlyTheRecords) {
  auto c = LoadBasic(false);
  const std::string out = FDir.File("fresh.ini");
  c->SaveTo(out, Own, 0);
  const std::string text = ReadFile(out);
  EXPECT_EQ(text.find("written by hand"), std::string::npos);
  EXPECT_EQ(text.find("MyOwnKey"), std::string::npos);
  for (const char* section : {"[Network]", "[Syslog]", "[MediaPipe]", "[Screen sharing]"})
    EXPECT_EQ(text.find(section), std::string::npos) << section;
  EXPECT_EQ(text.find("AutoUpdate"), std::string::npos);  // a key that is not saved
  EXPECT_NE(text.find("\r\n[Window]\r\nLeft = 0\r\nTop = 0\r\nWidth = 800\r\nHeight = 600\r\n"
                      "State = 0\r\nDefaultFont = Open Sans\r\n"),
            std::string::npos);
}

TEST_F(KVXIniConfig, LegacyLayoutWrittenAndReadBack) {
  const std::string file = FDir.File("old.ini");
  auto c = MakeIniConfig(file, "");
  c->AudioVideo().CaptureCard = "Cam";
  c->KioskMode().FullScreen = true;
  c->Global().ToolbarAtBottom = true;
  c->Proxy().Host = "proxy";
  c->PassiveRemoteRooms().push_back({"T", "l@x", {}});
  c->SaveTo(file, IniVersion(17, 0, 0), 0);
  EXPECT_EQ(ReadFile(file),
            "\r\n[Config]\r\nconfig_version = 17.0.0\r\nCaptureCard = Cam\r\nKioskMode = true\r\n"
            "PassiveRemoteRoom = l@x\r\nPassiveRemoteRoomTitle = T\r\n");

  auto back = MakeIniConfig(file, "");
  back->LoadFrom(file, "", IniVersion(17, 0, 0));
  EXPECT_EQ(back->AudioVideo().CaptureCard, "Cam");
  EXPECT_TRUE(back->KioskMode().FullScreen);
  ASSERT_EQ(back->PassiveRemoteRooms().size(), 1u);
  EXPECT_EQ(back->PassiveRemoteRooms()[0].Title, "T");

  // 17.1.0 keeps the kiosk switch under its own name of that time.
  c->SaveTo(file, IniVersion(17, 1, 0), 0);
  EXPECT_NE(ReadFile(file).find("[Kiosk mode]\r\nEnabled = true\r\n"), std::string::npos);
}

TEST_F(KVXIniConfig, ReadsAnOlderFileOverCurrentValues) {
  const std::string file = Copy("legacy_1705.ini", "old.ini");
  auto c = MakeIniConfig(file, "");
  c->Window().Width = 640;  // keep mode: what the old file lacks stays as it is
  c->LoadFrom(file, "", IniVersion(17, 0, 5));
  EXPECT_EQ(c->Window().Width, 640);
  EXPECT_EQ(c->Global().InstallUUID, "{keep}");
  EXPECT_EQ(c->Global().config_version, "17.0.5");
  EXPECT_FALSE(c->Global().QosCPU);
  EXPECT_EQ(c->AudioVideo().CaptureCard, "Old cam");
  EXPECT_TRUE(c->KioskMode().FullScreen);
  EXPECT_EQ(c->KioskMode().RefreshMS, 5000);
  EXPECT_EQ(c->Network().Layer, "HTTP1");
  // Pairs with both keys only.
  ASSERT_EQ(c->PassiveRemoteRooms().size(), 2u);
  EXPECT_EQ(c->PassiveRemoteRooms()[0].Title, "Room one");
  EXPECT_EQ(c->PassiveRemoteRooms()[1].Login, "r3@example.com");
}

TEST_F(KVXIniConfig, VersionManagerCopy) {
  auto c = LoadBasic();
  const std::string out = FDir.File("config.ini.vvm1");
  c->SaveTo(out, Own, soVersionManagerCopy);
  auto p = MakeKVX<TKVXIniParser>();
  p->LoadFromFile(out);
  auto items = p->GetSectionItems("");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back()->Comment, "VVM");
  EXPECT_EQ(p->GetKey("", "AutoUpdate")->Value, "false");
  EXPECT_EQ(p->GetKey("Screen sharing", "MaxPixels")->Value, "0");  // no-save written too
  EXPECT_TRUE(c->Global().AutoUpdate);                              // the live record is untouched
}

TEST_F(KVXIniConfig, ProxyPasswordStoredProtected) {
  const std::string file = FDir.File("p.ini");
  auto c = MakeIniConfig(file, "");
  c->Proxy().Password = TKVXIniSecureText::FromString("pw");
  c->SaveTo(file, Own, 0);
  const std::string text = ReadFile(file);
  EXPECT_EQ(text.find("pw"), std::string::npos);
  if (!IniPasswordProtectionAvailable()) GTEST_SKIP() << "no password store linked in";
  // The stored form may be quoted ('=' of its Base64 tail).
  EXPECT_TRUE(text.find("Password = wc:") != std::string::npos ||
              text.find("Password = \"wc:") != std::string::npos)
      << text;
  c->Proxy().Password = {};
  c->LoadFrom(file, "", Own);
  EXPECT_EQ(c->Proxy().Password.ToString(), "pw");
}

TEST_F(KVXIniConfig, BadInputLeavesDefaultsAndFile) {
  struct TCase {
    std::string Name;
    std::string Path;
  };
  std::filesystem::create_directory(FDir.File("dir.ini"));
  const TCase cases[] = {
      {"truncated", Copy("truncated.ini", "t.ini")},
      {"binary", Copy("garbage.bin", "g.ini")},
      {"unreadable", FDir.File("dir.ini")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    const bool isFile = std::filesystem::is_regular_file(k.Path);
    const std::string before = isFile ? ReadFile(k.Path) : "";
    auto c = MakeIniConfig(k.Path, "");
    c->Window().Width = 5;
    const size_t warnings = FLog->Warnings().size();
    ASSERT_NO_THROW(c->Load());
    EXPECT_EQ(c->Window().Width, -1);
    EXPECT_EQ(c->Window().DefaultFont, "Open Sans");
    EXPECT_EQ(c->Global().Language, 0);
    EXPECT_EQ(int32_t(c->ScreenSharing().MaxFPS), 24);
    const auto w = FLog->Warnings();
    ASSERT_GT(w.size(), warnings);
    EXPECT_NE(w.back().find(k.Path), std::string::npos) << w.back();
    if (isFile) {
      EXPECT_EQ(ReadFile(k.Path), before);
    }
  }
}

TEST_F(KVXIniConfig, MissingUserFile) {
  const std::string file = FDir.File("none.ini");
  auto c = MakeIniConfig(file, "");
  EXPECT_TRUE(AnyContains(FLog->Warnings(), "Config file \"" + file + "\" does not exists!"));
  EXPECT_THROW(c->Load(), EKVXIniFileNotFound);
}

TEST_F(KVXIniConfig, ProcessSingleton) {
  auto mine = MakeIniConfig(FDir.File("a.ini"), "");
  SetGlobalIniConfig(mine);
  EXPECT_EQ(GlobalIniConfig(), mine);
  EXPECT_EQ(GlobalIniConfig()->GetIniFileName(), FDir.File("a.ini"));
  SetGlobalIniConfig(nullptr);
}

}  // namespace
}  // namespace kvx
