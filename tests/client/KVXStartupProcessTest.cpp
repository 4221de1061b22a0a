// The start of the client as a process: requests that come while it is still starting.
#include <algorithm>

#include "KVXClientProcess.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

class StartupProcessTest : public test::TClientProcessFixture {};

// KVX_TEST_SIGNAL_AT makes the client send itself SIGTERM at one point of its start: before its
// units exist, before the instance decision, before the main loop exists (with the Qt front end:
// before the Qt loop replaces the start-up loop), and in the loop's first turn.
TEST_F(StartupProcessTest, SigtermAtAnyPointOfTheStartEndsInTheOrderlyExit) {
  for (const char* display : {"", "QT_QPA_PLATFORM=offscreen"}) {
    for (const char* point : {"begin", "units", "frontend", "first-turn"}) {
      SCOPED_TRACE(std::string(point) + " " + display);
      ExtraEnv = {std::string("KVX_TEST_SIGNAL_AT=") + point};
      if (*display) ExtraEnv.push_back(display);
      auto client = Start();
      ASSERT_TRUE(client->Started());
      EXPECT_EQ(client->WaitExit(), 0) << client->Out() << client->Err();
      EXPECT_TRUE(client->OutHas("Signal 15: orderly exit")) << client->Out();
      EXPECT_NE(LastLine(client->Out()).find("Varnel Communication Client ends"), std::string::npos)
          << client->Out();
    }
  }
}

// A display that cannot be reached (no server behind DISPLAY, or the forwarded port of an ended
// ssh session) is one clear message and the client without a window, never an abort.
TEST_F(StartupProcessTest, UnreachableDisplayGivesOneMessageAndTheHeadlessClient) {
  for (const char* display : {":87", "localhost:87.0"}) {
    SCOPED_TRACE(display);
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X87"));
    ExtraEnv = {std::string("DISPLAY=") + display};
    auto client = StartFirst();
    EXPECT_TRUE(client->OutHas("No display: the client runs without a window")) << client->Out();
    const std::string err = client->Err();
    EXPECT_NE(err.find(std::string("KVXClient: the display \"") + display +
                       "\" cannot be reached; the client runs without a window\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    client->Signal(SIGTERM);
    EXPECT_EQ(client->WaitExit(), 0) << client->Out() << client->Err();
    // No crash report: the reports folder holds nothing.
    const fs::path reports = Home() / ".config" / "varnelclient" / "Reports";
    EXPECT_TRUE(!fs::exists(reports) || fs::is_empty(reports));
  }
}

}  // namespace
}  // namespace kvx
