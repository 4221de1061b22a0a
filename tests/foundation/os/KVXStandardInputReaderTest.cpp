/*
 * Tests the standard-input reader by writing into a pipe whose read end the reader consumes on its
 * own thread, and checking that each complete line is split into tokens and run by the matching
 * executor on the main thread. The fixture registers "video" and "chat" with one TCommands
 * recorder and builds the reader over Fds[0]. TearDown stops the reader before it closes the
 * descriptors and drains the main loop. Each test pumps the main loop until the expected commands
 * or log lines appear.
 */
#include "foundation/os/KVXStandardInputReaderImpl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "KVXThreadsTestUtils.h"
#include "foundation/mainthread/KVXAsyncCallManagerImpl.h"
#include "foundation/os/KVXCommandLineImpl.h"

namespace kvx {
namespace {

using testing::PumpUntil;

class TCommands : public TKVXInterfacedObject {
 public:
  std::vector<std::string> Seen;
  // Joins the tokens with "|" so a whole command can be compared as one string; for example, the
  // tokens VIDEO and on become "VIDEO|on".
  void Run(const TKVXCommandTokens& ATokens, std::string&) {
    // Commands must run on the main thread, never on the reader's thread.
    EXPECT_TRUE(IsMainThread());
    std::string s;
    for (auto& t : ATokens) s += (s.empty() ? "" : "|") + t;
    Seen.push_back(s);
  }
};

struct StandardInputReaderTsan : ::testing::Test {
  void SetUp() override {
    // Drains events left by earlier tests, so the pumps below see only this test's work.
    testing::DrainMainLoop();
    ASSERT_EQ(pipe(Fds), 0);
    auto map = NewCommandLineMap();
    map->AddExecutor("video", NewMethodCommandLineExecutor(Commands.get(), &TCommands::Run));
    map->AddExecutor("chat", NewMethodCommandLineExecutor(Commands.get(), &TCommands::Run));
    Reader = MakeKVX<TKVXStandardInputReader>(Fds[0], NewCommandLineInterpreter(map),
                                              NewInputReaderThreadFactory());
  }
  void TearDown() override {
    // Stop comes first, so the reader's thread ends while Fds[0] is still open.
    Reader->Stop();
    // Fds[1] is -1 when a test has already closed the write end to signal end of input.
    if (Fds[1] >= 0) close(Fds[1]);
    close(Fds[0]);
    testing::DrainMainLoop();
  }
  void Write(const std::string& s) {
    ASSERT_EQ(write(Fds[1], s.data(), s.size()), ssize_t(s.size()));
  }

  testing::TLogCapture Capture;
  int Fds[2] = {-1, -1};
  TKVXPtr<TCommands> Commands = MakeKVX<TCommands>();
  TKVXPtr<TKVXStandardInputReader> Reader;
};

TEST_F(StandardInputReaderTsan, LinesRunInOrderAndAnUnknownCommandDoesNotStopTheNext) {
  Reader->Start();
  // "VIDEO" still finds the "video" executor, and its text is kept as written. The empty line is
  // skipped. The unknown "bogus" is logged by name only, and the quoted text becomes one token.
  // The chat line has no line end yet.
  Write("VIDEO on\r\n\r\nbogus 1234\nchat \"hello there\"");
  ASSERT_TRUE(
      PumpUntil([&] { return Commands->Seen.size() == 1 && Capture.Log->Contains("bogus"); }));
  EXPECT_EQ(Commands->Seen[0], "VIDEO|on");
  Write("\n");  // the unterminated tail waits for its end of line
  ASSERT_TRUE(PumpUntil([&] { return Commands->Seen.size() == 2; }));
  EXPECT_EQ(Commands->Seen[1], "chat|hello there");
  EXPECT_TRUE(Reader->IsRunning());
  EXPECT_TRUE(Capture.Log->Contains(": bogus"));
  for (const auto& l : Capture.Log->Lines()) {
    EXPECT_EQ(l.find("hello there"), std::string::npos) << l;  // raw lines are never logged
    EXPECT_EQ(l.find("1234"), std::string::npos) << l;
  }
}

TEST_F(StandardInputReaderTsan, LinesArriveWhileTheConnectionManagerIsStopped) {
  auto connection = Supports<IKVXAsyncCallManager>(GetAsyncCallSender());
  // Stops the async-call manager to show that lines still reach the main thread without it. The
  // manager is started again at the end.
  connection->Stop();
  Reader->Start();
  Write("video off\n");
  EXPECT_TRUE(PumpUntil([&] { return Commands->Seen.size() == 1; }));
  connection->Start();
}

TEST_F(StandardInputReaderTsan, EndOfInputStopsTheReader) {
  Reader->Start();
  Write("video last\n");
  // Closing the write end gives the reader end of file after the pending line, and that stops it.
  close(Fds[1]);
  Fds[1] = -1;
  ASSERT_TRUE(PumpUntil([&] { return !Reader->IsRunning(); }));
  EXPECT_EQ(Commands->Seen, std::vector<std::string>{"video|last"});
  EXPECT_TRUE(Capture.Log->Contains("inputs reading - End of input"));
}

TEST_F(StandardInputReaderTsan, StopEndsAWaitingReaderAtOnceAndStartAgainReads) {
  Reader->Start();
  const auto t0 = std::chrono::steady_clock::now();
  Reader->Stop();
  // Stop must not wait for input that never comes. 200 ms is the bound.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  Reader->Start();
  Write("video again\n");
  EXPECT_TRUE(PumpUntil([&] { return Commands->Seen.size() == 1; }));
}

TEST_F(StandardInputReaderTsan, InvalidHandleIsReportedAndStops) {
  // A reader built on -1 logs the bad handle and stops by itself.
  auto reader = MakeKVX<TKVXStandardInputReader>(-1, NewCommandLineInterpreter(NewCommandLineMap()),
                                                 NewInputReaderThreadFactory());
  reader->Start();
  ASSERT_TRUE(PumpUntil([&] { return !reader->IsRunning(); }));
  EXPECT_TRUE(Capture.Log->Contains("The input handle is not valid"));
}

}  // namespace
}  // namespace kvx
