/*
 * Tests how the program's folders and files are worked out from HOME, XDG_CONFIG_HOME, the program
 * path, an override variable for the config file and the machine policy. The fixture points all of
 * these into a fresh temporary tree and saves the earlier environment so that TearDown can put it
 * back. Each test calls `Compute` to recompute the paths after changing the environment. Failures
 * while computing or moving files are collected as start problems rather than thrown. Leftover
 * config files are taken only when `TakeLeftoverConfigFiles` is called.
 */
#include "foundation/os/KVXFileWrite.h"
#include "foundation/os/KVXPath.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "KVXTestLogCapture.h"
#include "foundation/os/KVXMachinePolicy.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as text, or an empty string if it cannot be opened.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates any missing parent folders; a nonzero `mtime` sets both the access and the modification
// time, so tests can order files by age.
void Write(const fs::path& p, const std::string& text, time_t mtime = 0) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
  if (mtime) {
    utimbuf times{mtime, mtime};
    ::utime(p.c_str(), &times);
  }
}

// A temporary home, XDG folder and program folder; the paths are computed again per test.
class PathTest : public ::testing::Test {
 protected:
  // The policy variable names a file that may not exist yet; tests that need a policy write it
  // later.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kvxpath-XXXXXX").string();
    FRoot = ::mkdtemp(pattern.data());
    FHome = FRoot / "home";
    FXdg = FRoot / "xdg";
    FProgram = FRoot / "opt/client/bin/client";
    fs::create_directories(FHome);
    fs::create_directories(FProgram.parent_path());
    Save("HOME", FHome.string());
    Save("XDG_CONFIG_HOME", FXdg.string());
    Save(KVXConfigFileEnvVar, "");
    Save(KVXMachinePolicyEnvVar, (FRoot / "policy.ini").string());
    FPolicyOwner = SetMachinePolicyOwnerForTests(::getuid());  // the test's file stands for root's
  }
  // Restores the saved owner and variables, resets the path state with an empty argument list, and
  // removes the tree without raising errors.
  void TearDown() override {
    SetMachinePolicyOwnerForTests(FPolicyOwner);
    for (const auto& [name, value] : FSaved)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    RecomputePathsForTests({});
    std::error_code ec;
    fs::remove_all(FRoot, ec);
  }
  // Records the variable's previous value, or that it was unset, before changing it; an empty
  // value unsets it.
  void Save(const std::string& AName, const std::string& AValue) {
    const char* old = std::getenv(AName.c_str());
    FSaved.emplace_back(AName, old ? std::optional<std::string>(old) : std::nullopt);
    AValue.empty() ? ::unsetenv(AName.c_str()) : ::setenv(AName.c_str(), AValue.c_str(), 1);
  }
  // The only argument is the program path, from which the program folder is derived.
  void Compute() { RecomputePathsForTests({FProgram.string()}); }
  std::string Config() const { return (FXdg / "varnelclient").string(); }

  fs::path FRoot, FHome, FXdg, FProgram;
  uid_t FPolicyOwner = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
  test::TLogCapture FLog;
};

TEST_F(PathTest, FoldersFollowXdgAndTheProgramFolder) {
  Compute();
  const std::string bin = FProgram.parent_path().string();
  EXPECT_EQ(ProgramDir(), bin);
  EXPECT_EQ(ResourceBaseDir(), bin);
  EXPECT_EQ(ConfigDir(), Config());
  EXPECT_EQ(DefaultConfigDir(), Config());
  EXPECT_EQ(UserConfigFile(), Config() + "/config.ini");
  EXPECT_EQ(MasterConfigFile(), bin + "/config.ini");
  EXPECT_EQ(ConfigXmlFile(), Config() + "/Config.xml");
  EXPECT_EQ(GetResDir(), bin + "/Res/");
  EXPECT_EQ(CAPubKeyFile(), bin + "/Res/Certificate/capubkey.pem");
  EXPECT_EQ(StyleFile(), bin + "/Res/FMXStyle/Varnel.style");
  EXPECT_EQ(ThemesDir(), Config() + "/themes");
  EXPECT_EQ(PinnedCertsDir(), Config() + "/PinnedCerts");
  EXPECT_EQ(GetConvertDir(), bin + "/Convert/");
  // The update folder's name starts with a prefix that is always 14 characters long.
  EXPECT_EQ(GetUpdateDirPrefix().size(), 14u);
  EXPECT_EQ(GetUpdateDir(), bin + "/" + GetUpdateDirPrefix() + "update/");
  EXPECT_EQ(GetUpdatePublicKeyFile(), bin + "/Res/Certificate/updatepubkey.pem");
  EXPECT_EQ(GetReportsDir(), Config() + "/Reports");
  EXPECT_TRUE(fs::is_directory(GetReportsDir()));
  // The config folder is created with owner-only rights (0700).
  EXPECT_EQ(fs::status(Config()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(PathStartProblems().empty());

  SetStyleFile("/themes/dark.style");
  SetUserConfigFile("/elsewhere/config.ini");
  EXPECT_EQ(StyleFile(), "/themes/dark.style");
  EXPECT_EQ(UserConfigFile(), "/elsewhere/config.ini");
  // Puts the style back to the default after the override above.
  TKVXPathManager::SetDefaultTheme();
  EXPECT_EQ(StyleFile(), DefaultStyleFile());

  // Without XDG_CONFIG_HOME, or with a relative one, the folder is under ~/.config.
  for (const char* xdg : {"", "relative/xdg"}) {
    *xdg ? ::setenv("XDG_CONFIG_HOME", xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
    Compute();
    EXPECT_EQ(ConfigDir(), (FHome / ".config/varnelclient").string()) << xdg;
  }
}

TEST_F(PathTest, ConfigFileVariableLosesOnePairOfQuotes) {
  const struct {
    const char* Value;
    const char* File;
  } cases[] = {{"\"/srv/my config.ini\"", "/srv/my config.ini"},
               {"/srv/plain.ini", "/srv/plain.ini"},
               {"\"\"/srv/twice.ini\"\"", "\"/srv/twice.ini\""}};
  for (const auto& c : cases) {
    ::setenv(KVXConfigFileEnvVar, c.Value, 1);
    Compute();
    EXPECT_EQ(UserConfigFile(), c.File) << c.Value;
  }
}

TEST_F(PathTest, PolicyMovesTheFolderAfterExpansionAndAFailedExpansionKeepsTheDefault) {
  ::setenv("KVX_TEST_CFG", "policy-cfg", 1);
  const struct {
    const char* Value;
    std::string Expected;
  } cases[] = {
      {"%HOME%/%KVX_TEST_CFG%", (FHome / "policy-cfg").string()},
      {"${HOME}/x/$KVX_TEST_CFG", (FHome / "x/policy-cfg").string()},
      {"\"$HOME/quoted dir\"", (FHome / "quoted dir").string()},
      {"$KVX_TEST_UNSET/cfg", Config()},
      {"", Config()},
  };
  for (const auto& c : cases) {
    Write(FRoot / "policy.ini",
          std::string("[SOFTWARE\\Policies\\Varnel\\Client]\nconfigDir=") + c.Value + "\n");
    Compute();
    EXPECT_EQ(ConfigDir(), c.Expected) << c.Value;
    EXPECT_EQ(DefaultConfigDir(), c.Expected) << c.Value;
    EXPECT_EQ(ConfigXmlFile(), c.Expected + "/Config.xml") << c.Value;
    // Whichever folder is chosen is created.
    EXPECT_TRUE(fs::is_directory(c.Expected)) << c.Value;
  }
  ::unsetenv("KVX_TEST_CFG");
}

TEST_F(PathTest, TheNewestLeftoverReplacesTheUserFileWhichIsKeptAsBackup) {
  Write(fs::path(Config()) / "config.ini", "user");
  Write(fs::path(Config()) / "config.ini.vvm1", "old", 1'600'000'000);
  Write(fs::path(Config()) / "config.ini.vvm3", "newest", 1'700'000'000);
  // The "vvm2" file is written last but has the middle timestamp, so the newest is chosen by
  // modification time and not by write order.
  Write(fs::path(Config()) / "config.ini.vvm2", "middle", 1'650'000'000);
  Write(FProgram.parent_path() / "Config.xml", "<xml/>");

  // Computing the paths leaves the leftovers alone: only the holder of the single-instance lock
  // takes them, never a process started beside it.
  Compute();
  EXPECT_EQ(ReadAll(UserConfigFile()), "user");
  EXPECT_TRUE(fs::exists(Config() + "/config.ini.vvm1"));
  // Computing the paths does move a Config.xml found beside the program into the config folder.
  EXPECT_EQ(ReadAll(ConfigXmlFile()), "<xml/>");  // the Config.xml beside the program moved
  EXPECT_FALSE(fs::exists(FProgram.parent_path() / "Config.xml"));

  // The newest leftover becomes the user file, the previous user file is kept as ".bak", and every
  // leftover is removed.
  TakeLeftoverConfigFiles();
  EXPECT_EQ(ReadAll(UserConfigFile()), "newest");
  EXPECT_EQ(ReadAll(UserConfigFile() + ".bak"), "user");
  for (const char* left : {"config.ini.vvm1", "config.ini.vvm2", "config.ini.vvm3"})
    EXPECT_FALSE(fs::exists(fs::path(Config()) / left)) << left;
  EXPECT_TRUE(PathStartProblems().empty());
}

TEST_F(PathTest, AFailedMoveKeepsEveryFileAndIsReportedNotRaised) {
  Write(fs::path(Config()) / "config.ini", "user");
  Write(fs::path(Config()) / "config.ini.vvm1", "older", 1'600'000'000);
  Write(fs::path(Config()) / "config.ini.vvm2", "newer", 1'700'000'000);
  // The user file lives in a folder that refuses the new file: a directory stands in its way.
  ::setenv(KVXConfigFileEnvVar, (FRoot / "blocked").c_str(), 1);
  fs::create_directories(FRoot / "blocked/inside");
  Compute();
  TakeLeftoverConfigFiles();
  ASSERT_EQ(PathStartProblems().size(), 1u);
  // The single problem names the newest leftover, the one that was tried; both leftovers remain
  // unchanged.
  EXPECT_NE(PathStartProblems()[0].find("config.ini.vvm2"), std::string::npos);
  EXPECT_EQ(ReadAll(fs::path(Config()) / "config.ini.vvm1"), "older");
  EXPECT_EQ(ReadAll(fs::path(Config()) / "config.ini.vvm2"), "newer");
  EXPECT_TRUE(fs::is_directory(FRoot / "blocked/inside"));
  bool logged = false;
  for (const auto& line : FLog.Lines()) logged |= line.rfind("E Cannot move ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(PathTest, AnUnusableConfigurationFolderIsReportedNotRaised) {
  // A plain file stands where the XDG folder should be, so the config folder cannot be created.
  // The path is still reported and the failure is recorded as the first problem.
  Write(FXdg, "a file where the folder should be");
  Compute();
  EXPECT_EQ(ConfigDir(), Config());
  const auto problems = PathStartProblems();
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].rfind("Cannot create folder " + Config(), 0), 0u);
}

TEST(PathRecordTest, JoinAndAppend) {
  const struct {
    const char* A;
    const char* B;
    const char* Joined;
  } cases[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/b"}, {"", "b", "b"}};
  for (const auto& c : cases) EXPECT_EQ((_path(c.A) / c.B).FDir, c.Joined) << c.A << " " << c.B;
  // `+` appends text with no separator in between.
  EXPECT_EQ((_path("/a") + "b").FDir, "/ab");
}

TEST(PathRoutinesTest, MoveFileReplacingAndColouredBooleans) {
  std::string pattern = (fs::temp_directory_path() / "kvxmove-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  Write(dir / "src", "new");
  Write(dir / "dst", "old");
  // A missing source leaves the target as it was; a present one replaces it and disappears.
  MoveFileReplacing((dir / "missing").string(), (dir / "dst").string());
  EXPECT_EQ(ReadAll(dir / "dst"), "old");
  MoveFileReplacing((dir / "src").string(), (dir / "dst").string());
  EXPECT_EQ(ReadAll(dir / "dst"), "new");
  EXPECT_FALSE(fs::exists(dir / "src"));
  fs::remove_all(dir);
  // Each word is wrapped in a terminal colour escape and followed by the reset sequence.
  EXPECT_EQ(BoolToColoredText(true), "\x1B[38;5;10mTrue\x1B[0m");
  EXPECT_EQ(BoolToColoredText(false), "\x1B[38;5;9mFalse\x1B[0m");
}

}  // namespace
}  // namespace kvx
