/*
 * Tests the atomic file writer and the replacing move by looking at bytes, permission bits and
 * leftover entries on disk. One test runs this same binary again as another user in a child
 * process; a static initializer catches that run, does a single move and exits before any test
 * starts. The cross-file-system cases use `/dev/shm` as a second mount and are skipped when none
 * is there.
 */
#include "foundation/os/KVXFileWrite.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "KVXTestTempDir.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TTempDir;
using test::WriteAll;

// Keeps only the permission, setuid, setgid and sticky bits; if `stat` fails, `st` stays zeroed
// and 0 is returned.
mode_t ModeOf(const std::string& AFile) {
  struct stat st {};
  ::stat(AFile.c_str(), &st);
  return st.st_mode & 07777;
}

// Counts every entry in the folder; a count of 1 proves no temporary file was left beside the
// target.
size_t EntriesIn(const fs::path& ADir) {
  return size_t(std::distance(fs::directory_iterator(ADir), fs::directory_iterator()));
}

// The child of the sticky-folder test: this binary again, run as another user, moves the file
// of KVX_TEST_MOVE_SOURCE over KVX_TEST_MOVE_TARGET before any test runs, prints the outcome and
// ends.
const bool GMoveChild = [] {
  const char* source = std::getenv("KVX_TEST_MOVE_SOURCE");
  const char* target = std::getenv("KVX_TEST_MOVE_TARGET");
  // In ordinary test runs neither variable is set, so this yields false and the tests run
  // normally.
  if (!source || !target) return false;
  int code = 0;
  try {
    MoveFileReplacing(source, target);
    std::printf("moved\n");
  } catch (const EKVXFileWriteError& e) {
    std::printf("%s\n", e.what());
    code = 1;
  }
  // `_exit` skips stdio cleanup, so the line must be flushed into the pipe first.
  std::fflush(stdout);
  ::_exit(code);
}();

// Runs the move as the user AUid in a child process; its output line and exit code.
std::pair<std::string, int> MoveAsUser(uid_t AUid, gid_t AGid, const std::string& ASource,
                                       const std::string& ATarget) {
  // The child's stdout goes into this pipe, and the parent reads back the single line it prints.
  int out[2];
  if (::pipe(out) != 0) return {"no pipe", -1};
  // The path of the running test binary, which the child executes again.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env = {"KVX_TEST_MOVE_SOURCE=" + ASource,
                                  "KVX_TEST_MOVE_TARGET=" + ATarget, "KVX_KEEP_HOME=1",
                                  "PATH=/usr/bin:/bin"};
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    env.push_back(std::string("ASAN_OPTIONS=") + asan);
  // `envp` and `argv` are built before `fork`, because the child may only make async-signal-safe
  // calls and cannot allocate.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::dup2(out[1], STDOUT_FILENO);
    // Groups are dropped first, then the gid, then the uid: once the uid is no longer root, the
    // gid and groups can no longer be changed. Exit code 3 marks a failed switch and 4 a failed
    // exec.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(AGid, AGid, AGid) != 0 ||
        ::setresuid(AUid, AUid, AUid) != 0)
      ::_exit(3);
    ::execve(argv[0], argv, envp.data());
    ::_exit(4);
  }
  ::close(out[1]);
  std::string text;
  char buf[512];
  // Reads until end of file, which arrives once the child and the parent have both closed their
  // write ends.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // The exit code if the child ended normally, or -1 if a signal killed it.
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(FileWriteTest, ANewFileGetsItsBytesAndModeAndNothingIsLeftBeside) {
  TTempDir dir;
  TKVXWriteFileOptions options;
  options.Mode = 0600;
  // The embedded NUL gives a 3-byte payload, showing the data is written as bytes and not cut at
  // the NUL.
  EXPECT_TRUE(WriteFileReplacing(dir / "a.ini", std::string("x\0y", 3), options));
  EXPECT_EQ(ReadAll(dir / "a.ini"), std::string("x\0y", 3));
  EXPECT_EQ(ModeOf(dir / "a.ini"), 0600u);
  EXPECT_EQ(EntriesIn(dir.Path), 1u);
}

TEST(FileWriteTest, AReplacedFileKeepsItsModeAndAKeptOneItsBytes) {
  TTempDir dir;
  WriteAll(dir / "a.ini", "old");
  ::chmod((dir / "a.ini").c_str(), 0640);
  // With default options the existing file's mode (0640) carries over to its replacement.
  WriteFileReplacing(dir / "a.ini", "new");
  EXPECT_EQ(ReadAll(dir / "a.ini"), "new");
  EXPECT_EQ(ModeOf(dir / "a.ini"), 0640u);

  TKVXWriteFileOptions keep;
  keep.KeepExisting = true;
  // With `KeepExisting`, an existing target makes the call return false and leaves both the
  // content and the folder untouched.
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
    // Creating over a folder fails at the Create step with `EISDIR`; a missing parent folder fails
    // at the same step with `ENOENT`.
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
  // A link to a regular file counts as a file; a dangling link, a folder, a missing name and an
  // empty name do not.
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
  // A missing source makes the move a silent no-op: nothing is thrown and the target keeps "old".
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
  // The test needs `/dev/shm` and the temp folder on different devices; otherwise the move would
  // be a plain rename.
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

  // Root can unlink entries in a 0500 folder, so the failure case cannot be produced as root.
  if (::geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders";
  fs::create_directory(other / "ro");
  WriteAll(other / "ro/src", "newer");
  ::chmod((other / "ro").c_str(), 0500);
  EXPECT_THROW(MoveFileReplacing(other / "ro/src", dir / "dst"), EKVXFileWriteError);
  EXPECT_EQ(ReadAll(dir / "dst"), "new");
  EXPECT_EQ(ReadAll(other / "ro/src"), "newer");
}

// A leftover file in a sticky shared folder (/dev/shm) that belongs to someone else may not be
// removed by this user: the move fails with that reason and the user's own file stays, on the
// same file system and across two.
TEST(FileWriteProcessTest, AMoveFromAStickyFolderOfAnotherUsersFileLeavesTheTarget) {
  // Only root can `chown` files to another user.
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  constexpr uid_t KNobody = 65534;
  TTempDir shared("/dev/shm");
  ::chmod(shared.Path.c_str(), 01777);
  const std::string source = shared / "config.ini.vvm1";
  WriteAll(source, "theirs");
  ::chmod(source.c_str(), 0644);
  struct TCase {
    const char* Base;
    const char* Reason;
  };
  // Moving within `/dev/shm` fails at the write step; moving to `/tmp`, a second file system in
  // this test, fails when removing the source. Both failures carry `EPERM`.
  for (const TCase& c : {TCase{"/dev/shm", "Cannot write"}, TCase{"/tmp", "Cannot remove"}}) {
    SCOPED_TRACE(c.Base);
    TTempDir own(c.Base);
    // The target folder and file belong to the unprivileged user, so only the foreign source
    // blocks the move.
    ASSERT_EQ(::chown(own.Path.c_str(), KNobody, KNobody), 0);
    const std::string target = own / "config.ini";
    WriteAll(target, "mine");
    ASSERT_EQ(::chown(target.c_str(), KNobody, KNobody), 0);
    const auto [line, code] = MoveAsUser(KNobody, KNobody, source, target);
    EXPECT_EQ(code, 1) << line;
    // `rfind(prefix, 0) == 0` checks that the line starts with the expected reason.
    EXPECT_EQ(line.rfind(c.Reason, 0), 0u) << line;
    EXPECT_NE(line.find("Operation not permitted"), std::string::npos) << line;
    EXPECT_EQ(ReadAll(target), "mine");
    EXPECT_EQ(ReadAll(source), "theirs");
    EXPECT_EQ(EntriesIn(own.Path), 1u);
    EXPECT_EQ(EntriesIn(shared.Path), 1u);
  }
}

}  // namespace
}  // namespace kvx
