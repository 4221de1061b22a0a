/*
 * Tests the self-update manager against a real temporary update folder, with fakes that record
 * renames, folder deletions and process starts instead of carrying them out. Each test fills the
 * folder through AddProgram, which writes a small script and its signature file, then calls Run.
 * Run builds a manager with a counting random source, a program folder, the public key file and a
 * trusted owner, then calls ExecuteUpdatePrograms and then Finalize. The assertions compare what
 * the fakes recorded and what the log captured. The fixture's fakes and counter are shared between
 * Run and the assertions, so the table-driven test replaces them for each case.
 */
#include "client/KVXSelfUpdateManagerImpl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "KVXClientTestSupport.h"
#include "KVXTestLogCapture.h"
#include "KVXTestSigning.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

// Only renames and folder deletions are overridden; each is appended as text so the tests can
// compare whole sequences.
class TFakeUpdateFileSystem : public TKVXFileSystem {
 public:
  bool RenameFile(const std::string& AOld, const std::string& ANew) override {
    Renames.push_back(AOld + " -> " + ANew);
    // The size is taken after the push, so it counts this call. With FailingRenames = 1, the first
    // call sees 1 > 1 and fails, and the second sees 2 > 1 and succeeds. With 0, every rename
    // succeeds.
    return Renames.size() > FailingRenames;
  }
  bool DeleteDirectory(const std::string& ADir) override {
    Deleted.push_back(ADir);
    return true;
  }
  size_t FailingRenames = 0;  // the first ones fail
  TNames Renames, Deleted;
};

// Only Execute and CloseHandles leave a record; Exec, CloseProcess and WaitForTerminate report
// failure without one.
class TFakeExecutor : public TKVXInterfacedObject, public IKVXProgramExecutor {
 public:
  bool Exec(const std::string&, const std::string&, const std::vector<std::string>&, uint32_t&,
            bool) override {
    return false;
  }
  bool Execute(const std::string& ACommandLine, const std::string& AWorkDir, int AShowWindow,
               TKVXProcessInformation& AProcessInfo) override {
    // Built in the same shape as CommandFor, "<command line> | in <folder> | show <n>", so the two
    // compare as strings.
    Started.push_back(ACommandLine + " | in " + AWorkDir + " | show " +
                      std::to_string(AShowWindow));
    // The handle is set even when Starts is false, so the Closed count alone shows whether the
    // manager closed handles after a start.
    AProcessInfo.ProcessHandle = 100;
    return Starts;
  }
  bool CloseProcess(uint32_t) override { return false; }
  void CloseHandles(TKVXProcessInformation& AProcessInfo) override {
    ++Closed;
    AProcessInfo.ProcessHandle = -1;
  }
  bool WaitForTerminate(uint32_t, uint32_t) override { return false; }
  bool Starts = true;
  int Closed = 0;
  TNames Started;
};

// Serves both as the update folder's name stem and as the prefix given to the manager.
constexpr const char* Prefix = "kvxselfupdate_";

class SelfUpdateManagerTest : public ::testing::Test {
 protected:
  // Mode 0755 leaves the folder writable by its owner alone, which the folder check requires. The
  // table test calls SetUp again after removing the folder.
  void SetUp() override {
    fs::create_directories(Dir());
    ::chmod(Dir().c_str(), 0755);
    std::ofstream(Key()) << test::TestSigningKey().PublicPem();
  }
  std::string Dir() const {
    // The trailing slash lets expected paths be written as Dir() + name.
    return (FRoot.Path() / (std::string(Prefix) + "update")).string() + "/";
  }
  std::string Key() const { return (FRoot.Path() / "updatepubkey.pem").string(); }
  std::string ProgramDir() const { return (FRoot.Path() / "program").string() + "/"; }

  // A program of the update folder, signed by the update key unless ASignature says otherwise.
  void AddProgram(const std::string& AName, const std::string* ASignature = nullptr) {
    // The name is part of the content, so each program needs its own signature.
    const std::string content = "#!/bin/sh\n# " + AName + "\n";
    std::ofstream(Dir() + AName) << content;
    ::chmod((Dir() + AName).c_str(), 0755);
    std::ofstream(Dir() + AName + ".sign")
        << (ASignature ? *ASignature : test::TestSigningKey().Sign(content));
  }

  // By default the trusted owner is this process's user, the owner of every file the test creates.
  void Run(uid_t AOwner = ::getuid()) {
    TKVXSelfUpdateOptions options;
    // Draws 41, 42, … from the fixture counter, so the tests can see how many numbers a run drew.
    options.Random = [this] { return FNextNumber++; };
    options.ProgramDir = ProgramDir();
    options.PublicKeyFile = Key();
    options.TrustedOwner = AOwner;
    // The folder is padded with spaces, yet the expected paths use Dir() unpadded, so the manager
    // must trim it.
    auto manager =
        MakeKVX<TKVXSelfUpdateManager>(Executor, "  " + Dir() + "  ", Prefix, FileSystem, options);
    manager->ExecuteUpdatePrograms();
    manager->Finalize();
  }
  std::string CommandFor(const std::string& ANewName) const {
    // Example: for "41_one.exe", the log goes to ProgramDir() + "41_one.exe.log", and the program
    // runs with the update folder as its working folder and window mode 0.
    return "\"" + Dir() + ANewName + "\" /VERYSILENT /NORESTART /SUPPRESSMSGBOXES /LOG=\"" +
           ProgramDir() + ANewName + ".log\" | in " + Dir() + " | show 0";
  }
  // Sorting removes the dependence on the order in which the folder lists its files.
  static TNames Sorted(TNames ANames) {
    std::sort(ANames.begin(), ANames.end());
    return ANames;
  }

  test::TTempDir FRoot;
  uint32_t FNextNumber = 41;
  TKVXPtr<TFakeUpdateFileSystem> FileSystem = MakeKVX<TFakeUpdateFileSystem>();
  TKVXPtr<TFakeExecutor> Executor = MakeKVX<TFakeExecutor>();
};

TEST_F(SelfUpdateManagerTest, SignedProgramsStartUnderNewNamesWithTheirOwnLogs) {
  // Of these four, the expectations below rename only the two whose names start with the prefix in
  // any letter case and end in .exe in any letter case; other.exe and the .txt file are left
  // alone.
  AddProgram("kvxselfupdate_one.exe");
  AddProgram("KVXSELFUPDATE_two.EXE");
  AddProgram("other.exe");
  AddProgram("kvxselfupdate_notes.txt");
  Run();
  // Which of the two drew which number depends on the order the folder lists them in.
  const bool oneFirst = FileSystem->Renames.at(0).find("one") != std::string::npos;
  // The prefix is replaced by the drawn number followed by the underscore, e.g.
  // "kvxselfupdate_one.exe" becomes "41_one.exe".
  const std::string one = (oneFirst ? "41" : "42") + std::string("_one.exe");
  const std::string two = (oneFirst ? "42" : "41") + std::string("_two.EXE");
  EXPECT_EQ(Sorted(FileSystem->Renames),
            Sorted({Dir() + "kvxselfupdate_one.exe -> " + Dir() + one,
                    Dir() + "KVXSELFUPDATE_two.EXE -> " + Dir() + two}));
  EXPECT_EQ(Sorted(Executor->Started), Sorted({CommandFor(one), CommandFor(two)}));
  // One close per successful start.
  EXPECT_EQ(Executor->Closed, 2);
  // The run asks once to delete the update folder.
  EXPECT_EQ(FileSystem->Deleted, TNames{Dir()});
}

TEST_F(SelfUpdateManagerTest, BothOccurrencesOfThePrefixTakeTheSameNumber) {
  AddProgram("kvxselfupdate_aKvxSelfUpdate_b.exe");
  Run();
  // Both occurrences are replaced despite their different case, and the counter ends at 42, so
  // only one number was drawn.
  EXPECT_EQ(FileSystem->Renames,
            TNames{Dir() + "kvxselfupdate_aKvxSelfUpdate_b.exe -> " + Dir() + "41_a41_b.exe"});
  EXPECT_EQ(FNextNumber, 42u);
}

TEST_F(SelfUpdateManagerTest, AFailedRenameOrStartIsLoggedAndTheNextGoesOn) {
  test::TLogCapture log;
  AddProgram("kvxselfupdate_a.exe");
  AddProgram("kvxselfupdate_b.exe");
  // The first rename fails, and every start fails. One program therefore stops at the rename, and
  // the other is renamed but not started.
  FileSystem->FailingRenames = 1;
  Executor->Starts = false;
  Run();
  ASSERT_EQ(FileSystem->Renames.size(), 2u);
  // Which program failed depends on the listing order, so the names are read back from the
  // recorded renames.
  const std::string failed = FileSystem->Renames[0], started = FileSystem->Renames[1];
  EXPECT_TRUE(log.Log->Contains("E Update could not rename " +
                                failed.substr(0, failed.find(" -> ")) + " to " +
                                failed.substr(failed.find(" -> ") + 4)));
  EXPECT_EQ(Executor->Started.size(), 1u);
  EXPECT_TRUE(log.Log->Contains("E Could not execute " + started.substr(started.find(" -> ") + 4)));
  // No start succeeded, so no handles were closed.
  EXPECT_EQ(Executor->Closed, 0);
}

TEST_F(SelfUpdateManagerTest, WhatMayNotRunIsLoggedAndLeftWhereItIs) {
  // 300 bytes is not a multiple of 256.
  const std::string wrongLength(300, 'x');
  // A valid signature by the update key, but over different content.
  const std::string otherData = test::TestSigningKey().Sign("another program");
  // Each case is applied after the program is added. OtherOwner makes the trusted owner a
  // different user id.
  const struct {
    const char* Name;
    std::function<void()> Setup;
    bool OtherOwner;
    const char* Logged;
  } cases[] = {
      {"a folder others may write", [this] { ::chmod(Dir().c_str(), 0775); }, false,
       "is not a folder its trusted owner alone may write: no update program is started"},
      {"a folder of another owner", nullptr, true, "no update program is started"},
      {"a program others may write",
       [this] { ::chmod((Dir() + "kvxselfupdate_x.exe").c_str(), 0775); }, false,
       "kvxselfupdate_x.exe is not a plain file its trusted owner alone may write: not started"},
      {"no signature list", [this] { fs::remove(Dir() + "kvxselfupdate_x.exe.sign"); }, false,
       "kvxselfupdate_x.exe carries no signature of the update key"},
      {"a signature of other data", [&] { AddProgram("kvxselfupdate_x.exe", &otherData); }, false,
       "kvxselfupdate_x.exe carries no signature of the update key"},
      {"a list of the wrong length", [&] { AddProgram("kvxselfupdate_x.exe", &wrongLength); },
       false, "is no whole number of 256-byte signatures"},
      {"a link to a signed program",
       [this] {
         // The signed program is moved aside and replaced by a symbolic link to it, so its content
         // still matches the signature.
         fs::rename(Dir() + "kvxselfupdate_x.exe", Dir() + "elsewhere");
         fs::create_symlink(Dir() + "elsewhere", Dir() + "kvxselfupdate_x.exe");
       },
       false, "kvxselfupdate_x.exe is not a plain file its trusted owner alone may write"},
  };
  // The fakes and the folder are recreated for each case so that records and file modes from
  // earlier cases do not carry over.
  for (const auto& c : cases) {
    test::TLogCapture log;
    FileSystem = MakeKVX<TFakeUpdateFileSystem>();
    Executor = MakeKVX<TFakeExecutor>();
    fs::remove_all(Dir());
    SetUp();
    AddProgram("kvxselfupdate_x.exe");
    if (c.Setup) c.Setup();
    Run(c.OtherOwner ? ::getuid() + 1 : ::getuid());
    EXPECT_EQ(FileSystem->Renames, TNames{}) << c.Name;
    EXPECT_EQ(Executor->Started, TNames{}) << c.Name;
    EXPECT_TRUE(log.Log->Contains(c.Logged))
        << c.Name << ": " << ::testing::PrintToString(log.Lines());
    // Refused programs stay in the folder under their original names.
    EXPECT_TRUE(fs::exists(Dir() + "kvxselfupdate_x.exe")) << c.Name;
  }
}

TEST_F(SelfUpdateManagerTest, AnEmptyOrMissingFolderStartsNothing) {
  // First an empty folder, then a missing one. The expectations show that neither starts anything,
  // and that the folder deletion is requested both times.
  Run();
  fs::remove_all(Dir());
  Run();
  EXPECT_EQ(Executor->Started, TNames{});
  EXPECT_EQ(FileSystem->Deleted, (TNames{Dir(), Dir()}));
}

TEST_F(SelfUpdateManagerTest, TheCollaboratorsAreRequired) {
  // Uses the four-argument form, without options.
  auto make = [&](TKVXPtr<IKVXProgramExecutor> AExecutor, TKVXPtr<IKVXFileSystem> AFileSystem,
                  const std::string& ADir, const std::string& APrefix) {
    MakeKVX<TKVXSelfUpdateManager>(AExecutor, ADir, APrefix, AFileSystem)->Finalize();
  };
  EXPECT_THROW(make(nullptr, FileSystem, Dir(), Prefix), EAbort);
  EXPECT_THROW(make(Executor, nullptr, Dir(), Prefix), EAbort);
  // A folder of spaces only counts as missing, as does a prefix of spaces only on the next line.
  EXPECT_THROW(make(Executor, FileSystem, "  ", Prefix), EAbort);
  EXPECT_THROW(make(Executor, FileSystem, Dir(), " "), EAbort);
}

}  // namespace
}  // namespace kvx
