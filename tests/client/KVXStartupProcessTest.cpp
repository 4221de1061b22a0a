// The start of the client as a process: requests that come while it is still starting.
#include "KVXClientProcess.h"

namespace kvx {
namespace {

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

}  // namespace
}  // namespace kvx
