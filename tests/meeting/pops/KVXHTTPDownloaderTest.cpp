// The downloader against the origin peer on loopback, and the log-only helpers.
#include "meeting/pops/KVXHTTPDownloaderImpl.h"

#include <gtest/gtest.h>

#include <future>

#include "KVXPythonPeer.h"
#include "KVXTestLogCapture.h"
#include "comm/http/KVXIdExceptions.h"
#include "foundation/reports/KVXException.h"
#include "meeting/pops/KVXLogUtils.h"

namespace kvx {
namespace {

using test::TKVXPythonPeer;

// A line is written only when the first argument is true; its fields are separated by semicolons,
// with one after the last field even when the value is empty.
TEST(KVXLogUtils, MeetingActivityLineOnlyWhenEnabled) {
  test::TLogCapture log;
  LogMeetingActivity(false, nullptr, "VCC", "StartRecording", "");
  LogMeetingActivity(true, nullptr, "VCC", "StopRecording", "");
  LogMeetingActivity(true, nullptr, "Ann", "VoiceActivationDelay", "250");
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"I LogMeetingActivity;VCC;StopRecording;;",
                                      "I LogMeetingActivity;Ann;VoiceActivationDelay;250;"}));
}

// Every message is logged as a warning, and each call answers true.
TEST(KVXLogUtils, DisplayerFormatsItsArgumentsAndAnswersHandled) {
  test::TLogCapture log;
  auto displayer = MakeKVX<TKVXLogHTTPRequestExceptionDisplayer>();
  const struct {
    std::string Message;
    std::vector<std::string> Args;
    std::string Logged;
  } cases[] = {
      {"Proxy %s refused: %s", {"p.example:3128", "407"}, "W Proxy p.example:3128 refused: 407"},
      {"no placeholder", {"ignored"}, "W no placeholder"},
      // Too few arguments: the text as it came.
      {"%s and %s", {"one"}, "W %s and %s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_TRUE(displayer->Display(c.Message, c.Args));
    EXPECT_EQ(log.Lines().back(), c.Logged);
  }
}

class KVXHTTPDownloaderPeerTest : public ::testing::Test {
 protected:
  // One origin serves the whole suite; each SetUp drains its earlier records so Next sees only the
  // current test's requests.
  static void SetUpTestSuite() {
    Origin = new TKVXPythonPeer("http_origin.py", {"--listen", "plain:plain"});
  }
  static void TearDownTestSuite() {
    delete Origin;
    Origin = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(Origin->Ready());
    Origin->Drain();
  }
  static std::string URL(const std::string& APath) {
    return "http://127.0.0.1:" + std::to_string(Origin->Port("plain")) + APath;
  }
  TKVXPtr<TKVXHTTPDownloader> NewDownloader() {
    // Each downloader gets a fresh proxy manager, so no proxy setting carries over between tests.
    return MakeKVX<TKVXHTTPDownloader>(MakeKVX<TKVXProxyManager>());
  }

  static TKVXPythonPeer* Origin;
  test::TLogCapture Log;
};
TKVXPythonPeer* KVXHTTPDownloaderPeerTest::Origin = nullptr;

TEST_F(KVXHTTPDownloaderPeerTest, PortFromTheURLTimeOutsAndTheDirectLine) {
  auto downloader = NewDownloader();
  // Both timeouts are 30000.
  EXPECT_EQ(downloader->HTTPClient().ConnectTimeout, 30000);
  EXPECT_EQ(downloader->HTTPClient().ReadTimeout, 30000);
  EXPECT_EQ(downloader->Get(URL("/hello")), "hello");
  EXPECT_EQ(downloader->HTTPClient().GetServerHost(), "127.0.0.1");
  EXPECT_EQ(downloader->HTTPClient().GetServerPort(), Origin->Port("plain"));
  // The connection is closed once the get returns.
  EXPECT_FALSE(downloader->HTTPClient().Connected());
  EXPECT_TRUE(Log.Log->Contains("I HTTPDownloader GET " + URL("/hello") + " (direct mode)"));

  // No port in the URL: the client keeps its default (and port 80 refuses here).
  auto portless = NewDownloader();
  EXPECT_THROW(portless->Get("http://127.0.0.1/hello"), EIdException);
  EXPECT_EQ(portless->HTTPClient().GetServerPort(), 0);
}

TEST_F(KVXHTTPDownloaderPeerTest, ProxyConfigNamesTheProxyAndCarriesTheRequest) {
  auto downloader = NewDownloader();
  // The origin answers the absolute form a proxy receives, so it can stand in for one.
  downloader->ProxyConfig().ProxyServer = "127.0.0.1";
  downloader->ProxyConfig().ProxyPort = Origin->Port("plain");
  std::stringstream body;
  downloader->GetStream("http://pop.invalid/hello", body);
  EXPECT_EQ(body.str(), "hello");
  // The request target is the absolute URL, as a proxy receives it.
  EXPECT_EQ((*Origin->Next("REQ "))["target"], "http://pop.invalid/hello");
  EXPECT_TRUE(Log.Log->Contains("I HTTPDownloader GET http://pop.invalid/hello (proxy) 127.0.0.1:" +
                                std::to_string(Origin->Port("plain"))));
}

TEST_F(KVXHTTPDownloaderPeerTest, ErrorStatusRaisesAfterTheDisconnectAndASecondGetAsserts) {
  auto downloader = NewDownloader();
  // The 503 status raises only after the client has disconnected.
  EXPECT_THROW(downloader->Get(URL("/status?code=503")), EIdHTTPProtocolException);
  EXPECT_EQ((*Origin->Next("REQ "))["target"], "/status?code=503");
  EXPECT_FALSE(downloader->HTTPClient().Connected());
  // A downloader serves one get at most once its first has failed: the second raises EAbort, logs
  // why, and sends nothing.
  EXPECT_THROW(downloader->Get(URL("/hello")), EAbort);
  EXPECT_TRUE(Log.Log->Contains("Create a new TIdHTTP for each get"));
  EXPECT_FALSE(Origin->Next("REQ ", std::chrono::milliseconds(200)));  // never sent
}

// The download time runs from the request on the established connection to the response read:
// the clock moved while the answer was held counts, the time before the request does not.
TEST_F(KVXHTTPDownloaderPeerTest, DownloadTimeIsTheHeldAnswer) {
  // The manual clock starts at 1000 and moves only when the test advances it.
  auto clock = MakeKVX<TKVXManualClock>(1000);
  auto downloader = NewDownloader();
  downloader->HTTPClient().SetClock(clock);
  Origin->WriteLine("hold plain");
  // The hold must be acknowledged before the request is sent, or the answer could come back at
  // once.
  ASSERT_TRUE(Origin->Next("DONE "));
  // These 400 ms pass before the request and must not count.
  clock->Advance(400);
  // Get blocks until the answer is released, so it runs on another thread.
  auto body = std::async(std::launch::async, [&] { return downloader->Get(URL("/ping.html")); });
  ASSERT_TRUE(Origin->Next("REQ "));
  clock->Advance(700);
  Origin->WriteLine("release plain");
  EXPECT_EQ(body.get().find("<BODY>Welcome</BODY>") != std::string::npos, true);
  // Only the 700 ms during the hold count; the earlier 400 do not.
  EXPECT_EQ(downloader->GetDLTime(), 700);
}

}  // namespace
}  // namespace kvx
