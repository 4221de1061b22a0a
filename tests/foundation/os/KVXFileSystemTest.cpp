/*
 * Tests the file system wrapper and its retrying file opener against real temporary folders. The
 * opener is given a wait callback that records each delay instead of sleeping, and a fake opener
 * that fails a set number of times. Each test builds its own temporary folder, and the folder's
 * destructor cleans up even read-only subfolders. Copy, delete, rename and path comparison are
 * checked for what they do to the tree on disk.
 */
#include "foundation/os/KVXFileSystem.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "KVXTestLogCapture.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A unique folder made by `mkdtemp` from the "XXXXXX" pattern; the destructor grants the owner
// full rights to every entry first, so that `remove_all` can empty read-only folders. Errors are
// collected in `ec` and ignored.
struct TTempFolder {
  fs::path Path;
  TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kvxfs-XXXXXX").string();
    Path = ::mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Path, ec); !ec && it != fs::end(it);
         it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Path, ec);
  }
};

// Creates any missing parent folders, then writes a one-byte file.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// Throws on each of its first `FFailures` calls and afterwards hands back a fresh opener; `Calls`
// counts every attempt, including failed ones.
class TFlakyOpener : public TKVXInterfacedObject, public IKVXFileOpener {
 public:
  explicit TFlakyOpener(int AFailures) : FFailures(AFailures) {}
  void OpenFile(const std::string&, TKVXPtr<IKVXInterface>& AResult) override {
    ++Calls;
    if (Calls <= FFailures) throw EKVXException("locked");
    AResult = MakeKVX<TFlakyOpener>(0);
  }
  int Calls = 0;

 private:
  int FFailures;
};

class RetryOpenFileTest : public ::testing::Test {
 protected:
  // Each call builds a new retry opener on a real file system, with a callback that appends the
  // requested delay to `Waits`.
  TKVXPtr<TKVXRetryOpenFile> Opener() {
    return MakeKVX<TKVXRetryOpenFile>(MakeKVX<TKVXFileSystem>(),
                                      [this](std::chrono::milliseconds d) { Waits.push_back(d); });
  }
  TTempFolder FDir;
  std::string FFile = (FDir.Path / "Config.xml").string();
  std::vector<std::chrono::milliseconds> Waits;
  test::TLogCapture FLog;
};

TEST_F(RetryOpenFileTest, ALockedFileIsTriedThreeTimesWithWarningsThenOneError) {
  Touch(FFile);
  auto opener = MakeKVX<TFlakyOpener>(100);
  EXPECT_FALSE(Opener()->RetryOpenFile(FFile, opener));
  // With 100 failures every attempt throws, so three calls mean three attempts. A 100 ms wait is
  // recorded after each of them, the last included, followed by one error line.
  EXPECT_EQ(opener->Calls, 3);
  EXPECT_EQ(Waits, (std::vector<std::chrono::milliseconds>{100ms, 100ms, 100ms}));
  const std::string warning = "W Failed attempt to load file EKVXException: locked File=" + FFile;
  EXPECT_EQ(FLog.Lines(),
            (std::vector<std::string>{warning, warning, warning,
                                      "E Cannot load file, locked or invalid?. File=" + FFile}));
}

TEST_F(RetryOpenFileTest, ASecondAttemptThatWorksEndsTheRetriesAndAMissingFileIsOneError) {
  Touch(FFile);
  auto opener = MakeKVX<TFlakyOpener>(1);
  EXPECT_TRUE(Opener()->RetryOpenFile(FFile, opener));
  EXPECT_EQ(opener->Calls, 2);
  // One failure, then success: two calls and a single recorded wait.
  EXPECT_EQ(Waits.size(), 1u);

  auto untouched = MakeKVX<TFlakyOpener>(0);
  EXPECT_FALSE(Opener()->RetryOpenFile(FFile + ".missing", untouched));
  // A file that does not exist is reported without the opener ever being called.
  EXPECT_EQ(untouched->Calls, 0);
  EXPECT_EQ(FLog.Lines().back(), "E File does not exists: " + FFile + ".missing");
  // An empty file name or a null opener is treated as a programming error (`EAbort`) rather than a
  // false result.
  EXPECT_THROW(Opener()->RetryOpenFile("", untouched), EAbort);
  EXPECT_THROW(Opener()->RetryOpenFile(FFile, nullptr), EAbort);
}

TEST(FileSystemTest, CopyDirSkipsDotFoldersAndItsOwnDestination) {
  TTempFolder dir;
  const fs::path src = dir.Path / "src";
  Touch(src / "a.txt");
  Touch(src / "sub/b.txt");
  Touch(src / ".hidden/c.txt");
  auto fsys = MakeKVX<TKVXFileSystem>();
  // The destination lies inside the source, so the copy must skip itself, or it would copy
  // "copy/copy" endlessly.
  ASSERT_TRUE(fsys->CopyDir(src.string(), (src / "copy").string(), false));
  EXPECT_TRUE(fs::exists(src / "copy/a.txt"));
  EXPECT_TRUE(fs::exists(src / "copy/sub/b.txt"));
  EXPECT_FALSE(fs::exists(src / "copy/.hidden"));
  EXPECT_FALSE(fs::exists(src / "copy/copy"));
  // Returns false when the destination's parent folders do not exist.
  EXPECT_FALSE(fsys->CopyDir(src.string(), (dir.Path / "no/such/parent").string(), false));
}

TEST(FileSystemTest, DeleteDirectoryRemovesEverythingButNeverFollowsLinks) {
  TTempFolder dir;
  const fs::path victim = dir.Path / "update";
  const fs::path outside = dir.Path / "keep/k.txt";
  Touch(victim / "a.txt");
  Touch(victim / ".cache/b.txt");
  Touch(victim / "ro/c.txt");
  Touch(outside);
  // Leaves "ro" readable and searchable but not writable, so its file can only be removed if the
  // owner's rights are changed first.
  fs::permissions(victim / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  // A link inside the victim points to a folder outside it; deleting must remove the link and
  // leave "keep/k.txt" in place.
  fs::create_directory_symlink(outside.parent_path(), victim / "link");
  auto fsys = MakeKVX<TKVXFileSystem>();
  EXPECT_TRUE(fsys->DeleteDirectory(victim.string()));
  EXPECT_FALSE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(outside));

  // Named with trailing separators, a link is still the link, not the folder it points to.
  const fs::path link = dir.Path / "link";
  fs::create_directory_symlink(outside.parent_path(), link);
  for (const char* suffix : {"/", "//"}) {
    // The first pass deleted the link, so it is recreated before the "//" pass.
    if (!fs::exists(fs::symlink_status(link)))
      fs::create_directory_symlink(outside.parent_path(), link);
    EXPECT_TRUE(fsys->DeleteDirectory(link.string() + suffix)) << suffix;
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << suffix;
    EXPECT_TRUE(fs::exists(outside)) << suffix;
  }
  // A real folder named that way goes as before.
  Touch(dir.Path / "plain/x.txt");
  EXPECT_TRUE(fsys->DeleteDirectory((dir.Path / "plain/").string()));
  EXPECT_FALSE(fs::exists(dir.Path / "plain"));
}

TEST(FileSystemTest, RenameRefusesAnExistingTargetAndCopyHonoursOverwrite) {
  TTempFolder dir;
  const std::string a = (dir.Path / "a").string(), b = (dir.Path / "b").string();
  Touch(a);
  Touch(b);
  auto fsys = MakeKVX<TKVXFileSystem>();
  EXPECT_FALSE(fsys->RenameFile(a, b));
  EXPECT_TRUE(fsys->CopyFile(a, b, false));  // the target exists afterwards
  EXPECT_TRUE(fsys->RenameFile(a, (dir.Path / "c").string()));
  EXPECT_FALSE(fsys->FileExists(a));
  EXPECT_TRUE(fsys->CreateDir((dir.Path / "x/y/z").string()));
  EXPECT_TRUE(fsys->DirExists((dir.Path / "x/y/z").string()));
  // Drive letter, case, separator style and a trailing separator are all ignored in this
  // comparison.
  EXPECT_TRUE(SamePathIgnoringSeparators("C:\\A\\b/", "c:/a/B"));
}

}  // namespace
}  // namespace kvx
