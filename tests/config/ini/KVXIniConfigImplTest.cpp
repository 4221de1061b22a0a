#include "config/ini/KVXIniConfigImpl.h"

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"
#include "config/credentials/KVXDataProtection.h"
#include "config/credentials/KVXSecurePasswordStoreImpl.h"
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

// The [Proxy] Password line of a saved file.
std::string IniProxyPasswordLine(const std::string& AText) {
  const size_t at = AText.find("\r\nPassword = ");
  return at == std::string::npos ? "" : AText.substr(at + 2, AText.find("\r\n", at + 2) - at - 2);
}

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
  c->SaveTo(out, Own, {});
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
  c->SaveTo(file, IniVersion(17, 0, 0), {});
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
  c->SaveTo(file, IniVersion(17, 1, 0), {});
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
  c->SaveTo(out, Own, TKVXIniSaveOption::soVersionManagerCopy);
  auto p = MakeKVX<TKVXIniParser>();
  p->LoadFromFile(out);
  auto items = p->GetSectionItems("");
  ASSERT_FALSE(items.empty());
  // The mark is the first line, for this layout and for the older one.
  EXPECT_EQ(ReadFile(out).rfind("; VVM\r\n", 0), 0u);
  c->SaveTo(FDir.File("config.ini.vvm170"), TKVXProtocolVersion::FromString("17.0.5"),
            TKVXIniSaveOption::soVersionManagerCopy);
  EXPECT_EQ(ReadFile(FDir.File("config.ini.vvm170")).rfind("; VVM\r\n", 0), 0u);
  EXPECT_EQ(p->GetKey("", "AutoUpdate")->Value, "false");
  EXPECT_EQ(p->GetKey("Screen sharing", "MaxPixels")->Value, "0");  // no-save written too
  EXPECT_TRUE(c->Global().AutoUpdate);                              // the live record is untouched
}

TEST_F(KVXIniConfig, ProxyPasswordStoredProtected) {
  const std::string file = FDir.File("p.ini");
  auto c = MakeIniConfig(file, "");
  // Characters outside Base64, so the random stored form can never contain the clear text.
  const std::string secret = "p@ss word!";
  c->Proxy().Password = TKVXIniSecureText::FromString(secret);
  c->SaveTo(file, Own, {});
  const std::string text = ReadFile(file);
  EXPECT_EQ(text.find(secret), std::string::npos);
  if (!IniPasswordProtectionAvailable()) GTEST_SKIP() << "no password store linked in";
  // The stored form may be quoted ('=' of its Base64 tail).
  EXPECT_TRUE(text.find("Password = wc:") != std::string::npos ||
              text.find("Password = \"wc:") != std::string::npos)
      << text;
  c->Proxy().Password = {};
  c->LoadFrom(file, "", Own);
  EXPECT_EQ(c->Proxy().Password.ToString(), secret);
}

TEST_F(KVXIniConfig, BadInputLeavesDefaultsAndFile) {
  struct TCase {
    std::string Name;
    std::string Path;
  };
  std::filesystem::create_directory(FDir.File("dir.ini"));
  const TCase cases[] = {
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

// A damaged user file: every setting that parses is used, one warning names the damage, and the
// first save keeps the damaged file aside before it writes what was read.
TEST_F(KVXIniConfig, DamagedFileKeepsWhatParses) {
  struct TCase {
    const char* Fixture;
    const char* Warning;      // in the one warning of the load
    std::string VideoDevice;  // as read
    const char* Saved;        // a line the save writes
    bool Backup;              // the save keeps the damaged file aside
  };
  const TCase cases[] = {
      {"unclosed_end.ini", "line 15 is not closed", "Cam one", "Host = \"\"\"px.lan\"", true},
      {"unclosed_middle.ini", "line 5 is not closed", "\"Cam one", "AudioDevice = Mic ; usb", true},
      {"nul.ini", "0x00 in line 5", std::string("Cam\0one", 7), "VideoDevice = \"Cam\\x{00}one\"",
       true},
      {"ctrl_z.ini", "0x1A in line 13", "Cam one", "VideoDevice = Cam one", true},
      {"esc_value.ini", "0x1B in line 5", "Cam\x1B[1mone", "VideoDevice = \"Cam\\x{1B}[1mone\"",
       true},
      {"utf16_odd.ini", "middle of a character in line 13", "Cam one", "Login = ann", true},
      {"proxy_bad_blob.ini", "[Proxy] Password cannot be decoded", "Cam one", "Password = wc:AAAA",
       false},
      {"proxy_bad_base64.ini", "[Proxy] Password cannot be decoded", "Cam one",
       "Password = wc:not*base64!", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Fixture);
    TTempDir dir;
    const std::string file = dir.File("config.ini");
    const std::string original = ReadFile(Fixture(std::string("damaged/") + k.Fixture));
    WriteFile(file, original);
    auto c = MakeIniConfig(file, "");
    const size_t warnings = FLog->Warnings().size();
    ASSERT_NO_THROW(c->Load());
    const auto w = FLog->Warnings();
    ASSERT_EQ(w.size(), warnings + 1);
    EXPECT_NE(w.back().find(k.Warning), std::string::npos) << w.back();
    EXPECT_EQ(w.back().find("AAAA"), std::string::npos) << w.back();
    EXPECT_EQ(w.back().find("base64!"), std::string::npos) << w.back();
    EXPECT_EQ(ReadFile(file), original);  // a load writes nothing

    EXPECT_EQ(c->Global().Language, 2);
    EXPECT_EQ(c->AudioVideo().VideoDevice, k.VideoDevice);
    EXPECT_EQ(c->Window().Width, 1024);
    ASSERT_EQ(c->Servers().size(), 1u);
    EXPECT_EQ(c->Servers()[0].Login, "ann");
    EXPECT_EQ(c->Proxy().Password.ToString(), "");

    c->Save();
    const std::string saved = ReadFile(file);
    EXPECT_NE(saved.find(std::string(k.Saved) + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("; my settings\r\n"), std::string::npos);
    std::vector<std::string> backups;
    for (auto& e : std::filesystem::directory_iterator(dir.File("")))
      if (e.path().filename().string().rfind("config.ini.damaged-", 0) == 0)
        backups.push_back(e.path().string());
    ASSERT_EQ(backups.size(), k.Backup ? 1u : 0u);
    if (k.Backup) {
      EXPECT_EQ(ReadFile(backups[0]), original);
    }

    // What was saved reads back whole and clean.
    auto again = MakeIniConfig(file, "");
    again->Load();
    // The save's note of the copy, or the password still undecodable: nothing else.
    EXPECT_EQ(FLog->Warnings().size(), w.size() + 1);
    EXPECT_EQ(again->AudioVideo().VideoDevice, k.VideoDevice);
    EXPECT_EQ(again->Window().Width, 1024);
    EXPECT_EQ(again->Servers()[0].Address, "own.example.com");
  }
}

// Each damage a save meets keeps its own copy; the newest three are kept, none overwritten.
TEST_F(KVXIniConfig, DamagedCopiesAreKeptNewestThree) {
  const std::string file = FDir.File("config.ini");
  auto c = MakeIniConfig(file, "");
  for (int i = 0; i < 5; ++i) {
    WriteFile(file, "Language = " + std::to_string(i) + "\r\nBad = \x01\r\n");
    c->Save();
    c->Save();  // the file is clean now: no further copy
  }
  std::vector<std::string> kept;
  for (auto& e : std::filesystem::directory_iterator(FDir.File("")))
    if (e.path().filename().string().rfind("config.ini.damaged-", 0) == 0)
      kept.push_back(ReadFile(e.path().string()));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"Language = 2\r\nBad = \x01\r\n",
                                            "Language = 3\r\nBad = \x01\r\n",
                                            "Language = 4\r\nBad = \x01\r\n"}));
}

// A stored proxy password that cannot be turned back (another key, damaged) reads empty and
// stays in the file until a new password is set; it never goes back as a clear password.
TEST_F(KVXIniConfig, UndecodableProxyPasswordIsKeptUntilReplaced) {
  const std::string file = FDir.File("p.ini");
  WriteFile(file, "");
  auto c = MakeIniConfig(file, "");
  c->Proxy().Password = TKVXIniSecureText::FromString("pw");
  c->Save();
  const std::string stored = IniProxyPasswordLine(ReadFile(file));
  ASSERT_NE(stored.find("wc:"), std::string::npos);

  TTempDir otherKey;  // the user's key was made again
  struct TRestore {
    ~TRestore() { SetDefaultDataProtection(nullptr); }
  } restore;
  SetDefaultDataProtection(MakeKVX<TKVXFileKeyDataProtection>(otherKey.File("")));
  c->Load();
  EXPECT_EQ(c->Proxy().Password.ToString(), "");
  EXPECT_TRUE(AnyContains(FLog->Warnings(), "[Proxy] Password cannot be decoded"));
  c->Window().Width = 3;
  c->Save();
  EXPECT_EQ(IniProxyPasswordLine(ReadFile(file)), stored);
  c->Load();
  c->Save();
  EXPECT_EQ(IniProxyPasswordLine(ReadFile(file)), stored);

  c->Proxy().Password = TKVXIniSecureText::FromString("new");
  c->Save();
  EXPECT_NE(IniProxyPasswordLine(ReadFile(file)), stored);
  c->Load();
  EXPECT_EQ(c->Proxy().Password.ToString(), "new");
}

// The password store follows the key from the moment it is read, also when it goes away.
TEST_F(KVXIniConfig, CryptProtectLocalMachineFollowsTheKey) {
  const std::string file = FDir.File("c.ini");
  WriteFile(file, "CryptProtectLocalMachine = true\r\n");
  auto c = MakeIniConfig(file, "");
  c->Load();
  EXPECT_TRUE(TKVXSecurePasswordStore::GetCryptProtectLocalMachine());
  WriteFile(file, "\r\n");
  c->Load();
  EXPECT_FALSE(TKVXSecurePasswordStore::GetCryptProtectLocalMachine());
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
