#include "foundation/os/KVXFileWrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "KVXTestTempDir.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TTempDir;
using test::WriteAll;

mode_t ModeOf(const std::string& AFile) {
  struct stat st {};
  ::stat(AFile.c_str(), &st);
  return st.st_mode & 07777;
}

size_t EntriesIn(const fs::path& ADir) {
  return size_t(std::distance(fs::directory_iterator(ADir), fs::directory_iterator()));
}

TEST(FileWriteTest, ANewFileGetsItsBytesAndModeAndNothingIsLeftBeside) {
  TTempDir dir;
  TKVXWriteFileOptions options;
  options.Mode = 0600;
  EXPECT_TRUE(WriteFileReplacing(dir / "a.ini", std::string("x\0y", 3), options));
  EXPECT_EQ(ReadAll(dir / "a.ini"), std::string("x\0y", 3));
  EXPECT_EQ(ModeOf(dir / "a.ini"), 0600u);
  EXPECT_EQ(EntriesIn(dir.Path), 1u);
}

TEST(FileWriteTest, AReplacedFileKeepsItsModeAndAKeptOneItsBytes) {
  TTempDir dir;
  WriteAll(dir / "a.ini", "old");
  ::chmod((dir / "a.ini").c_str(), 0640);
  WriteFileReplacing(dir / "a.ini", "new");
  EXPECT_EQ(ReadAll(dir / "a.ini"), "new");
  EXPECT_EQ(ModeOf(dir / "a.ini"), 0640u);

  TKVXWriteFileOptions keep;
  keep.KeepExisting = true;
  EXPECT_FALSE(WriteFileReplacing(dir / "a.ini", "other", keep));
  EXPECT_EQ(ReadAll(dir / "a.ini"), "new");
  EXPECT_EQ(EntriesIn(dir.Path), 1u);
}

TEST(FileWriteTest, AFailedWriteRaisesItsStepAndLeavesTheTargetAsItWas) {
  TTempDir dir;
  fs::create_directory(dir / "folder");
  try {
    WriteFileReplacing(dir / "folder", "x");
    FAIL() << "a folder was replaced";
  } catch (const EKVXFileWriteError& e) {
    EXPECT_EQ(e.Step(), TKVXFileWriteStep::Create);
    EXPECT_EQ(e.Errno(), EISDIR);
  }
  try {
    WriteFileReplacing(dir / "missing/a.ini", "x");
    FAIL() << "written into a missing folder";
  } catch (const EKVXFileWriteError& e) {
    EXPECT_EQ(e.Step(), TKVXFileWriteStep::Create);
    EXPECT_EQ(e.Errno(), ENOENT);
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_EQ(EntriesIn(dir.Path), 1u);
}

TEST(FileWriteTest, FileExistsIsTrueForRegularFilesOnly) {
  TTempDir dir;
  WriteAll(dir / "a", "x");
  fs::create_directory(dir / "d");
  fs::create_symlink(dir / "a", dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_TRUE(FileExists(dir / "a"));
  EXPECT_TRUE(FileExists(dir / "link"));
  EXPECT_FALSE(FileExists(dir / "d"));
  EXPECT_FALSE(FileExists(dir / "dangling"));
  EXPECT_FALSE(FileExists(dir / "none"));
  EXPECT_FALSE(FileExists(""));
}

TEST(FileWriteTest, AMoveReplacesTheTargetAndAMissingSourceChangesNothing) {
  TTempDir dir;
  WriteAll(dir / "src", "new");
  WriteAll(dir / "dst", "old");
  MoveFileReplacing(dir / "missing", dir / "dst");
  EXPECT_EQ(ReadAll(dir / "dst"), "old");
  MoveFileReplacing(dir / "src", dir / "dst");
  EXPECT_EQ(ReadAll(dir / "dst"), "new");
  EXPECT_FALSE(fs::exists(dir / "src"));
}

// Across file systems the move is a copy; the target is replaced only when the source can go.
TEST(FileWriteTest, AMoveAcrossFileSystemsReplacesOnlyWhenTheSourceCanBeRemoved) {
  struct stat shm {
  }, tmp{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(fs::temp_directory_path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  TTempDir other("/dev/shm");
  TTempDir dir;
  WriteAll(other / "src", "new");
  ::chmod((other / "src").c_str(), 0604);
  WriteAll(dir / "dst", "old");
  MoveFileReplacing(other / "src", dir / "dst");
  EXPECT_EQ(ReadAll(dir / "dst"), "new");
  EXPECT_FALSE(fs::exists(other / "src"));
  EXPECT_EQ(EntriesIn(dir.Path), 1u);

  if (::geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders";
  fs::create_directory(other / "ro");
  WriteAll(other / "ro/src", "newer");
  ::chmod((other / "ro").c_str(), 0500);
  EXPECT_THROW(MoveFileReplacing(other / "ro/src", dir / "dst"), EKVXFileWriteError);
  EXPECT_EQ(ReadAll(dir / "dst"), "new");
  EXPECT_EQ(ReadAll(other / "ro/src"), "newer");
}

}  // namespace
}  // namespace kvx
