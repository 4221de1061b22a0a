/*
 * Runs a helper child program, driven by step words such as sleep, exit, ready, pause and
 * ignore-term, through the executor to check start, close escalation, waiting and failure.
 * Executor sets the close and terminate waits for each test and keeps the kill wait at 60 seconds.
 * Tests reap the child with waitpid to read its status, and a "ready:" file shows the child has
 * reached its pause.
 */
#include "platform/KVXProgramExecutorImpl.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "KVXTestLogCapture.h"
#include "KVXTestTempDir.h"
#include "KVXThreadsTestUtils.h"

namespace kvx {
namespace {

using namespace std::chrono_literals;
using testing::WaitFor;

const std::string ExecutorTestChild = KVX_TEST_CHILD;

TKVXPtr<IKVXProgramExecutor> Executor(std::chrono::milliseconds AClose,
                                      std::chrono::milliseconds ATerminate) {
  TKVXProgramExecutorOptions options;
  options.CloseWait = AClose;
  options.TerminateWait = ATerminate;
  options.KillWait = 60s;
  return MakeKVX<TKVXProgramExecutor>(options);
}

std::string ChildCommand(const std::string& ASteps) {
  return QuoteCommandLineArgument(ExecutorTestChild) + " " + ASteps;
}

// The child's wait status once it wrote its "ready:" file; the test reaps it itself.
int StatusOf(pid_t APid) {
  int status = 0;
  ::waitpid(APid, &status, 0);
  return status;
}

bool WaitForFile(const std::string& AFile) {
  return WaitFor([&] { return std::filesystem::exists(AFile); }, 60s);
}

// The child exits with code 5 after 200 ms, well inside the 60-second close wait, so it is never
// signalled and nothing is logged.
TEST(KVXProgramExecutorProcessTest, AProcessThatEndsInTheFirstWaitIsNotSignalled) {
  test::TLogCapture log;
  auto executor = Executor(60s, 60s);
  TKVXProcessInformation process;
  ASSERT_TRUE(executor->Execute(ChildCommand("sleep:200 exit:5"), "", 0, process));
  EXPECT_TRUE(executor->CloseProcess(uint32_t(process.ProcessId)));
  const int status = StatusOf(process.ProcessId);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
  executor->CloseHandles(process);
  // CloseHandles resets the handle to -1.
  EXPECT_EQ(process.ProcessHandle, -1);
}

// In the first case the 100 ms close wait runs out and SIGTERM ends the child within the terminate
// wait. In the second case the child ignores SIGTERM and the terminate wait is also 100 ms, so it
// is killed and the error line is logged.
TEST(KVXProgramExecutorProcessTest, AProcessIsAskedToEndThenKilled) {
  const struct {
    const char* Steps;
    int Signal;
  } cases[] = {{"", SIGTERM}, {"ignore-term ", SIGKILL}};
  for (const auto& c : cases) {
    test::TLogCapture log;
    test::TTempDir dir;
    auto executor = Executor(100ms, c.Signal == SIGTERM ? 60s : 100ms);
    TKVXProcessInformation process;
    ASSERT_TRUE(executor->Execute(ChildCommand(c.Steps + std::string("ready:") +
                                               QuoteCommandLineArgument(dir / "ready") + " pause"),
                                  "", 0, process));
    // ready is written after ignore-term in the step list, so waiting for the file means the child
    // is already ignoring SIGTERM when CloseProcess runs.
    ASSERT_TRUE(WaitForFile(dir / "ready"));
    EXPECT_TRUE(executor->CloseProcess(uint32_t(process.ProcessId)));
    const int status = StatusOf(process.ProcessId);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << status;
    const std::string failed =
        "E Failed to close process pid=" + std::to_string(process.ProcessId) +
        " normaly, using TerminateProcess()";
    EXPECT_EQ(log.Log->Contains(failed), c.Signal == SIGKILL);
    EXPECT_FALSE(log.Log->Contains("still running"));
    executor->CloseHandles(process);
  }
}

TEST(KVXProgramExecutorProcessTest, ExecuteRunsTheCommandLineInItsFolderAndLetsItGo) {
  test::TTempDir dir;
  auto executor = Executor(60s, 60s);
  TKVXProcessInformation process;
  ASSERT_TRUE(executor->Execute(
      ChildCommand("to:" + QuoteCommandLineArgument(dir / "out") + " cwd args " +
                   QuoteCommandLineArgument("a b") + " " + QuoteCommandLineArgument("q\"x")),
      dir.Path.string(), 0, process));
  EXPECT_GE(process.ProcessHandle, 0);
  EXPECT_TRUE(executor->WaitForTerminate(uint32_t(process.ProcessId), 60000));
  // The expected path is canonical because the temporary folder's path may pass through symlinks,
  // while the child reports its resolved working folder.
  EXPECT_EQ(test::ReadAll(dir / "out"),
            std::filesystem::canonical(dir.Path).string() + "\na b\nq\"x\n");
  const pid_t pid = process.ProcessId;
  executor->CloseHandles(process);
  EXPECT_EQ(process.ProcessHandle, -1);
  // Once its handle is closed, the ended child is reaped.
  EXPECT_TRUE(WaitFor([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 60s));
}

TEST(KVXProgramExecutorProcessTest, ExecWaitsForTheExitCodeOrStartsAndGoesOn) {
  test::TTempDir dir;
  auto executor = Executor(60s, 60s);
  uint32_t code = 0;
  // With waiting on, Exec returns the child's exit code, here 9. Without waiting it returns at
  // once, and the relative ready file shows the child runs in dir.
  EXPECT_TRUE(executor->Exec(ExecutorTestChild, "", {"exit:9"}, code, true));
  EXPECT_EQ(code, 9u);
  EXPECT_TRUE(executor->Exec(ExecutorTestChild, dir.Path.string(), {"ready:ready"}, code, false));
  EXPECT_TRUE(WaitForFile(dir / "ready"));
}

TEST(KVXProgramExecutorProcessTest, WhatCannotStartOrDoesNotExistIsFalse) {
  test::TLogCapture log;
  auto executor = Executor(60s, 60s);
  uint32_t code = 0;
  TKVXProcessInformation process;
  // A missing program, a missing working folder and an id with no process all give false. The
  // failed Execute logs a debug line with errno 2 and its text.
  EXPECT_FALSE(executor->Exec("/nonexistent/setup", "", {}, code, true));
  EXPECT_FALSE(executor->Execute("\"/nonexistent/setup\" /VERYSILENT", "", 0, process));
  EXPECT_TRUE(log.Log->Contains(
      "D \"/nonexistent/setup\" /VERYSILENT failed with error: 2 (No such file or directory)"));
  EXPECT_FALSE(executor->Execute(ChildCommand("exit:0"), "/nonexistent/folder", 0, process));
  const uint32_t noProcess = 0x7FFFFFF0;
  EXPECT_FALSE(executor->CloseProcess(noProcess));
  EXPECT_FALSE(executor->WaitForTerminate(noProcess, 0));
}

}  // namespace
}  // namespace kvx
