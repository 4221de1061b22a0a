// The program as a real process, headless, in a home of its own per test.
#include <fstream>
#include <sstream>

#include "KVXClientProcess.h"
#include "config/ini/KVXConfigTemplate.h"
#include "platform/KVXInstanceChannel.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

class ClientProcessTest : public test::TClientProcessFixture {};

TEST_F(ClientProcessTest, FirstRunWritesConfigFromTemplateAndSigtermEndsInOrder) {
  auto first = StartFirst();
  ASSERT_TRUE(fs::exists(ConfigIni()));
  // The new file is the template (its sections and comments, in order) with the defaults the
  // first save adds.
  auto lines = [](const std::string& AText) {
    std::vector<std::string> result;
    std::istringstream in(AText);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      result.push_back(line);
    }
    return result;
  };
  const auto tmpl = lines(std::string(ConfigTemplate()));
  const auto written = lines(test::ReadFileText(ConfigIni()));
  size_t at = 0;
  for (const auto& line : written)
    if (at < tmpl.size() && line == tmpl[at]) ++at;
  EXPECT_EQ(at, tmpl.size()) << "template line missing: " << (at < tmpl.size() ? tmpl[at] : "");

  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitExit(), 0) << first->Out() << first->Err();
  EXPECT_TRUE(first->OutHas("Signal 15: orderly exit"));
  EXPECT_NE(LastLine(first->Out()).find("Varnel Communication Client ends"), std::string::npos)
      << first->Out();
}

TEST_F(ClientProcessTest, SigtermStoresTheMainWindowPosition) {
  ExtraEnv = {"QT_QPA_PLATFORM=offscreen"};  // with a (virtual) display
  auto first = StartFirst();
  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitExit(), 0) << first->Out() << first->Err();
  const std::string config = test::ReadFileText(ConfigIni());
  const size_t window = config.find("[Window]");
  ASSERT_NE(window, std::string::npos) << config;
  EXPECT_NE(config.find("Width = 1500", window), std::string::npos) << config.substr(window);
  EXPECT_NE(config.find("Height = 795", window), std::string::npos) << config.substr(window);
}

TEST_F(ClientProcessTest, SecondInstanceHandsItsLinkOverAndEnds) {
  auto first = StartFirst();
  auto second = Start({"kvx://meet.example:8443/duva/?l=bob&p=secret&nickname=A!%20B"});
  EXPECT_EQ(second->WaitExit(), 0) << second->Out() << second->Err();
  EXPECT_TRUE(second->OutHas("Another instance runs"));
  EXPECT_FALSE(second->OutHas("is running"));
  ASSERT_TRUE(
      first->WaitForOut("Invitation link received: kvx://meet.example:8443/duva/?l=bob&p=***"))
      << first->Out();
  // No secret reaches either log.
  EXPECT_FALSE(first->OutHas("secret"));
  EXPECT_FALSE(second->OutHas("secret"));

  // Without parameters the second only asks the first to come to the front.
  auto third = Start();
  EXPECT_EQ(third->WaitExit(), 0);
  EXPECT_TRUE(first->WaitForOut("Asked to come to the front"));

  first->Signal(SIGINT);
  EXPECT_EQ(first->WaitExit(), 0) << first->Out() << first->Err();
  EXPECT_NE(LastLine(first->Out()).find("Varnel Communication Client ends"), std::string::npos);
}

TEST_F(ClientProcessTest, SilentAndSubProcessStartBesideTheInteractiveInstance) {
  auto first = StartFirst();
  for (const char* sw : {"/silent", "/SILENT", "/SubProcess", "/subPROCESS"}) {
    SCOPED_TRACE(sw);
    auto beside = Start({"/NoVideo", sw});
    EXPECT_TRUE(beside->WaitForOut("is running")) << beside->Out() << beside->Err();
    beside->Signal(SIGTERM);
    EXPECT_EQ(beside->WaitExit(), 0);
  }
  // A parameter that only begins with the switch is an ordinary one: handed over.
  for (const char* sw : {"/silent=1", "/SubProcessX"}) {
    SCOPED_TRACE(sw);
    auto handed = Start({sw});
    EXPECT_EQ(handed->WaitExit(), 0);
    EXPECT_TRUE(handed->OutHas("Another instance runs"));
  }
  // The interactive one still holds the receiver.
  EXPECT_TRUE(fs::exists(ChannelDir() / KParamReceiverName));
}

TEST_F(ClientProcessTest, CloseRequestRunsTheOrderlyExit) {
  auto first = StartFirst();
  ASSERT_EQ(SendInstanceMessage(ChannelDir(), KParamReceiverName,
                                {TKVXInstanceMessageType::imCloseApp, {}}),
            TKVXInstanceSendResult::isAcknowledged);
  EXPECT_EQ(first->WaitExit(), 0) << first->Out() << first->Err();
  const std::string out = first->Out();
  const size_t close = out.find("Close request received");
  ASSERT_NE(close, std::string::npos) << out;
  EXPECT_NE(out.find("Varnel Communication Client ends", close), std::string::npos);
  EXPECT_NE(LastLine(out).find("Varnel Communication Client ends"), std::string::npos);
}

TEST_F(ClientProcessTest, FatalStartFailureIsReportedAndReleasesTheLock) {
  // A configuration folder that cannot be made: a file stands where its parent should be.
  const fs::path blocked = FDir.Path() / "not-a-folder";
  { std::ofstream(blocked) << "x"; }
  auto failing = Start({}, blocked / "config");
  EXPECT_EQ(failing->WaitExit(), 1) << failing->Out() << failing->Err();
  EXPECT_NE(failing->Err().find("KVXClient: start failed:"), std::string::npos) << failing->Err();
  EXPECT_TRUE(failing->OutHas("Start failed:"));

  // A lock that cannot be made is reported, not taken for another running instance.
  auto noLock = Start({"kvx://meet.example/"}, {}, blocked / "run");
  EXPECT_EQ(noLock->WaitExit(), 1);
  EXPECT_NE(noLock->Err().find("single-instance lock cannot be made"), std::string::npos)
      << noLock->Err();
  EXPECT_FALSE(noLock->OutHas("Another instance runs"));

  // The lock is free again: the next client becomes the first instance.
  auto next = StartFirst();
  next->Signal(SIGTERM);
  EXPECT_EQ(next->WaitExit(), 0);
}

// A damaged config.ini as the user's file never stops the start: the client warns, runs, and a
// SIGTERM ends it in order.
TEST_F(ClientProcessTest, DamagedConfigStartsWarnsAndEndsInOrder) {
  struct TCase {
    const char* Fixture;
    const char* Warning;
  };
  const TCase cases[] = {
      {"unclosed_end.ini", "line 15 is not closed"},
      {"unclosed_middle.ini", "line 5 is not closed"},
      {"nul.ini", "control character 0x00 in line 5"},
      {"ctrl_z.ini", "control character 0x1A in line 13"},
      {"esc_value.ini", "control character 0x1B in line 5"},
      {"utf16_odd.ini", "ends in the middle of a character"},
      {"proxy_bad_blob.ini", "[Proxy] Password cannot be decoded"},
      {"proxy_bad_base64.ini", "[Proxy] Password cannot be decoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    fs::create_directories(ConfigIni().parent_path());
    fs::copy_file(fs::path(KVX_TEST_SOURCE_DIR) / "config" / "fixtures" / "damaged" / c.Fixture,
                  ConfigIni(), fs::copy_options::overwrite_existing);
    auto client = StartFirst();
    EXPECT_TRUE(client->OutHas(c.Warning)) << client->Out();
    // Expected damage is a warning, never the report of a raised exception.
    EXPECT_FALSE(client->OutHas("[EXCEPTION]")) << client->Out();
    client->Signal(SIGTERM);
    EXPECT_EQ(client->WaitExit(), 0) << client->Out() << client->Err();
  }
}

}  // namespace
}  // namespace kvx
