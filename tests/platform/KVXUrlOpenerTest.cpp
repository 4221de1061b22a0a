#include "platform/KVXUrlOpener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "KVXPlatformTestSupport.h"

namespace kvx {
namespace {

using namespace std::chrono_literals;

TEST(UrlOpener, OnlyWebAddressesGoToTheBrowser) {
  struct TCase {
    const char* Url;
    bool Browsable;
  };
  const TCase cases[] = {
      {"https://h:8443/duva/help", true},
      {"HTTP://h/", true},
      {"http://h/a b\"c'd", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://h/", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {" https://h/", false},
      {"--help", false},
      {"https://h/\nhttps://other/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBrowsableWebAddress(c.Url), c.Browsable) << c.Url;
}

// A stand-in for xdg-open first on PATH: writes its arguments (each ended by a NUL) and where
// its standard input and output lead, then renames the record into place.
class UrlOpenerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string fake = FDir / "xdg-open";
    std::ofstream(fake) << "#!/bin/sh\n"
                           "out=\"$KVX_FAKE_OPENER_OUT\"\n"
                           "stdin=$(readlink /proc/$$/fd/0); stdout=$(readlink /proc/$$/fd/1)\n"
                           "printf '%s\\n%s\\n' \"$stdin\" \"$stdout\" > \"$out.streams\"\n"
                           "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
                           "mv \"$out.tmp\" \"$out\"\n";
    ::chmod(fake.c_str(), 0755);
    if (const char* path = std::getenv("PATH")) FOldPath = path;
    ::setenv("PATH", (FDir.Path.string() + ":" + FOldPath).c_str(), 1);
    ::setenv("KVX_FAKE_OPENER_OUT", FRecord.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", FOldPath.c_str(), 1);
    ::unsetenv("KVX_FAKE_OPENER_OUT");
  }

  // The arguments the fake was started with, once it has written them.
  std::optional<std::vector<std::string>> WaitForArguments() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(FRecord)) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    std::ifstream in(FRecord, std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    std::filesystem::remove(FRecord);
    return args;
  }

  test::TTempDir FDir;
  const std::string FRecord = FDir / "record";
  std::string FOldPath;
};

TEST_F(UrlOpenerProcessTest, TheAddressIsOneArgumentAndNothingElseIsStarted) {
  test::TPlatformLogCapture capture;
  const auto opener = NewXdgUrlOpener();
  const std::string url = "https://h:8443/duva/a b\"c'd;$(id)`x`?q=1&r=2";
  ASSERT_TRUE(opener->OpenURL(url));
  const auto args = WaitForArguments();
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, std::vector<std::string>{url});
  // The command channel and the line protocol of silent mode stay the client's.
  std::ifstream streams(FDir / "record.streams");
  std::string in, out;
  std::getline(streams, in);
  std::getline(streams, out);
  EXPECT_EQ(in, "/dev/null");
  EXPECT_EQ(out, "/dev/null");
  // The query stays out of the log.
  EXPECT_EQ(capture.Log->Count("I Opening in the browser: https://h:8443/duva/a b\"c'd;$(id)`x`"),
            1u);
  for (const auto& line : capture.Log->Lines()) EXPECT_EQ(line.find("q=1"), std::string::npos);

  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)"}) {
    EXPECT_FALSE(opener->OpenURL(refused)) << refused;
  }
  // Had a refused address been started, its record would be read here first.
  ASSERT_TRUE(opener->OpenURL("http://h/last"));
  EXPECT_EQ(WaitForArguments(), std::vector<std::string>{"http://h/last"});
}

TEST(UrlOpener, AMissingOpenerIsAFailureNotACrash) {
  test::TPlatformLogCapture capture;
  EXPECT_FALSE(NewXdgUrlOpener("kvx-no-such-opener")->OpenURL("https://h/"));
  EXPECT_EQ(capture.Log->Count("W Cannot start kvx-no-such-opener"), 1u);
}

}  // namespace
}  // namespace kvx
