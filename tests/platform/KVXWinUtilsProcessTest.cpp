/*
 * Runs the test child program through TWinUtils and checks what comes back: exit codes, arguments,
 * and output lines split per stream. The child's arguments are steps it runs in order, so each
 * test builds its scenario as a list of steps. Tests whose child pauses learn its process id from
 * a file the child writes with its ready step, then check with kill(pid, 0) whether it is gone.
 * The last test changes this process's SIGPIPE disposition, signal mask and open descriptors, and
 * puts the signal state back before it returns.
 */
#include "platform/KVXWinUtils.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "KVXTestLogCapture.h"
#include "KVXTestTempDir.h"
#include "KVXThreadsTestUtils.h"
#include "platform/KVXProcessSpawn.h"

namespace kvx {
namespace {

using TLines = std::vector<std::string>;
using testing::WaitFor;

// The step-running child program, whose path comes from the KVX_TEST_CHILD macro.
const std::string RunnerTestChild = KVX_TEST_CHILD;
// The one bound, sixty seconds, on every wait in this file for a child's file or for a child to be
// reaped.
constexpr std::chrono::seconds ChildWait{60};

// The process id a child wrote with its "ready:" step, once it has.
pid_t ReadyChild(const std::string& AFile) {
  // A zero id means the file never appeared, which each caller's ASSERT_GT turns into a failure.
  // The child writes the file through a rename, so once it exists it holds the whole id.
  if (!WaitFor([&] { return std::filesystem::exists(AFile); }, ChildWait)) return 0;
  // stoi reads the leading digits and stops at the child's trailing newline.
  return pid_t(std::stoi(test::ReadAll(AFile)));
}

// Signal 0 only checks whether the process exists. ESRCH means no process with that id is left,
// not even a zombie, so a child that was killed but never waited for does not count as reaped.
bool Reaped(pid_t APid) { return ::kill(APid, 0) != 0 && errno == ESRCH; }

// The first argument is the "args" step, which makes the child write every later argument as a
// line of its own. So the expected lines are the arguments minus that first one.
TEST(KVXWinUtilsProcessTest, ArgumentsArriveWholeAndTheOutputComesBackAsLines) {
  // The empty argument must still arrive, as an empty line, and the quotes, backslash and tab must
  // stay inside a single argument each.
  const TLines arguments = {"args", "two words", "say \"hi\" 'there'", "", "back\\slash", "a\tb"};
  TLines lines;
  EXPECT_EQ(TWinUtils::Run(RunnerTestChild, arguments, lines), 0);
  EXPECT_EQ(lines, TLines(arguments.begin() + 1, arguments.end()));
}

TEST(KVXWinUtilsProcessTest, EachStreamReachesItsCallbackLineByLine) {
  const std::string longLine(600, 'x');  // more than two reads of the pipe
  TLines out, err;
  // Both "first\r\nsec" and "ond\n" are written around a 20 ms sleep, yet they join into "first"
  // and "second", with the CR dropped. The err stream's "e2" is ended only by the later "\r\n".
  // The final "tail", which has no newline, still arrives when the child exits.
  const int code = TWinUtils::Run(
      RunnerTestChild,
      {"out:first\\r\\nsec", "err:e1\\n\\ne2", "sleep:20", "out:ond\\n" + longLine + "\\n",
       "out:bad \\xff byte\\n", "err:\\r\\nlast piece", "out:tail", "exit:7"},
      [&](const std::string& ALine) { out.push_back(ALine); },
      [&](const std::string& ALine) { err.push_back(ALine); });
  EXPECT_EQ(code, 7);
  // The lone 0xFF byte is not valid UTF-8, so it arrives as the replacement character U+FFFD,
  // bytes EF BF BD.
  EXPECT_EQ(out, (TLines{"first", "second", longLine, "bad \xEF\xBF\xBD byte", "tail"}));
  EXPECT_EQ(err, (TLines{"e1", "", "e2", "last piece"}));
}

TEST(KVXWinUtilsProcessTest, TheDisconnectedLineOfAChildArrivesAsALineOfItsOwn) {
  TLines err;
  EXPECT_EQ(TWinUtils::Run(RunnerTestChild, {"err:half a line", "vvm"}, nullptr,
                           [&](const std::string& ALine) { err.push_back(ALine); }),
            0);
  // The unterminated "half a line" is delivered on its own instead of being glued to the marker
  // line that follows it.
  EXPECT_EQ(err, (TLines{"half a line", std::string(KVVMDisconnectedLine)}));
}

TEST(KVXWinUtilsProcessTest, WithoutWaitingTheRunGivesMinusOneAndTheChildRunsOn) {
  test::TTempDir dir;
  // With no callbacks and no line vector, Run gives back NotWaited instead of an exit code.
  EXPECT_EQ(TWinUtils::Run(RunnerTestChild, {"ready:" + dir / "ready", "pause"}),
            TWinUtils::NotWaited);
  // Run returned no process id, so the id comes from the file the child wrote.
  const pid_t child = ReadyChild(dir / "ready");
  ASSERT_GT(child, 0);
  ::kill(child, SIGKILL);
  // Nobody waits for it, yet it does not stay a zombie.
  EXPECT_TRUE(WaitFor([&] { return Reaped(child); }, ChildWait));
}

TEST(KVXWinUtilsProcessTest, BreakpointsAreNotPortedTheChildRunsPlainlyWithAWarning) {
  test::TLogCapture log;
  bool hit = false;
  // One breakpoint address and a handler are passed, but the child simply runs to its "exit:3".
  // The handler must never be called.
  EXPECT_EQ(TWinUtils::Run(RunnerTestChild, {"exit:3"}, nullptr, nullptr, {0x401000},
                           [&](uintptr_t, pid_t) { hit = true; }),
            3);
  EXPECT_FALSE(hit);
  // The warning counts the breakpoints in the list, here 1.
  EXPECT_TRUE(log.Log->Contains("W " + RunnerTestChild + " runs without its 1 breakpoints"));
}

TEST(KVXWinUtilsProcessTest, AProgramThatCannotStartRaisesTheSystemError) {
  for (bool wait : {true, false}) {
    try {
      // Exec is called directly, both waiting and not waiting, and both paths must throw the same
      // OS error.
      TWinUtils::Exec("/nonexistent/program", {}, nullptr, nullptr, wait, {}, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const EKVXOSError& e) {
      EXPECT_EQ(e.ErrorCode(), ENOENT);
      // The message carries the numeric errno, and ENOENT is 2 on Linux.
      EXPECT_NE(std::string(e.what()).find("System Error. Code: 2."), std::string::npos);
    }
  }
}

TEST(KVXWinUtilsProcessTest, ACallbackThatRaisesEndsTheChildAndPassesOn) {
  test::TTempDir dir;
  // The stdout callback throws on the child's first line. Run must end the child and let the same
  // exception reach the caller.
  EXPECT_THROW(TWinUtils::Run(
                   RunnerTestChild, {"ready:" + dir / "ready", "out:a line\\n", "pause"},
                   [](const std::string&) { throw std::runtime_error("no more"); }, nullptr),
               std::runtime_error);
  // "ready:" is the first step, so the file is written before the line that makes the callback
  // throw.
  const pid_t child = ReadyChild(dir / "ready");
  ASSERT_GT(child, 0);
  // This is checked at once, with no WaitFor, so the child must already be reaped by the time the
  // exception leaves Run.
  EXPECT_TRUE(Reaped(child));
}

TEST(KVXWinUtilsProcessTest, AWaitedChildDiesWithItsRunner) {
  test::TTempDir dir;
  TKVXSpawnOptions runner;
  // The middle process is the child itself running its "run" step, which calls TWinUtils::Run on a
  // second child and waits for it.
  runner.Argv = {RunnerTestChild, "run", RunnerTestChild, "ready:" + dir / "ready", "pause"};
  const pid_t middle = SpawnProcess(runner);
  const pid_t child = ReadyChild(dir / "ready");
  ASSERT_GT(child, 0);
  // The descriptor is taken while the grandchild still runs, so the later wait follows that very
  // process.
  const TKVXUniqueFd childProcess = OpenProcessDescriptor(child);
  ASSERT_TRUE(childProcess);
  ::kill(middle, SIGKILL);
  // SIGKILL is 9, so WaitForChildExit reports 128 + 9 = 137 for a child killed by it.
  EXPECT_EQ(WaitForChildExit(middle), 128 + SIGKILL);
  // The 60000 ms bound is the same as ChildWait.
  EXPECT_TRUE(WaitForProcessDescriptor(childProcess.Get(), 60000));
}

TEST(KVXWinUtilsProcessTest, TheChildStartsWithDefaultSignalsAndNoStrayDescriptor) {
  // This process ignores SIGPIPE, blocks SIGINT and holds a descriptor without close-on-exec.
  struct sigaction ignore {
  }, previous{};
  // The previous disposition and mask are kept so they can be restored after the run.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  sigset_t block, mask;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &block, &mask);
  // open without O_CLOEXEC, so plain exec would leave this descriptor open in the child.
  const int stray = ::open("/dev/null", O_RDONLY);

  TLines lines;
  EXPECT_EQ(TWinUtils::Run(RunnerTestChild, {"signals", "fds"}, lines), 0);
  // Nothing is listed after the three colons: the child sees no signal among PIPE, TERM and INT
  // ignored or blocked, and no descriptor above 2.
  EXPECT_EQ(lines, (TLines{"ignored:", "blocked:", "fds:"}));

  ::close(stray);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace kvx
