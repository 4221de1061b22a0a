// The test server as a program (as other peers will start it): port on its first line, events
// on the next ones, commands on its standard input.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "KVXQuicTestClient.h"
#include "KVXTestPKI.h"

// Passed to posix_spawn so the server runs with the test's environment.
extern char** environ;

namespace kvx::test {
namespace {

// Runs the test server program with two pipes: the test writes commands into its standard input
// and reads its output line by line.
class TServerProcess {
 public:
  explicit TServerProcess(const TKVXTestCertFiles& AFiles) {
    int in[2], out[2];
    // If a pipe cannot be made, FPid stays -1 and both FILE pointers stay null: Line then returns
    // "" and the destructor does nothing.
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the read end of `in` becomes fd 0 and the write end of `out` becomes fd 1. All
    // four original descriptors are then closed, so the child holds no stray write end of its own
    // input.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::string program = KVX_QUIC_TEST_SERVER;
    const char* argv[] = {program.c_str(), "--chain",          AFiles.Chain.c_str(),
                          "--key",         AFiles.Key.c_str(), nullptr};
    if (posix_spawn(&FPid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      FPid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so closing FIn is what lets the child see the end of its
    // input.
    close(in[0]);
    close(out[1]);
    FIn = fdopen(in[1], "w");
    FOut = fdopen(out[0], "r");
  }
  ~TServerProcess() {
    // Input is closed before waitpid; waiting first would block, because the server only ends when
    // its input closes.
    if (FIn) fclose(FIn);  // the server ends when its input closes
    if (FPid > 0) waitpid(FPid, nullptr, 0);
    if (FOut) fclose(FOut);
  }
  // The next line of output, or "" at its end.
  std::string Line() {
    // A line longer than 511 characters comes back in several pieces.
    char buffer[512];
    if (!FOut || !fgets(buffer, sizeof buffer, FOut)) return {};
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // The next line starting with APrefix.
  std::string LineStarting(const std::string& APrefix) {
    // An empty line also ends the search, since Line returns "" at the end of output.
    for (std::string line = Line(); !line.empty(); line = Line()) {
      // rfind with position 0 matches only at the start, which makes it a prefix test.
      if (line.rfind(APrefix, 0) == 0) return line;
    }
    return {};
  }
  void Command(const std::string& ALine) {
    fprintf(FIn, "%s\n", ALine.c_str());
    fflush(FIn);
  }

 private:
  pid_t FPid = -1;
  FILE* FIn = nullptr;
  FILE* FOut = nullptr;
};

TEST(KVXQuicServerProcessTest, EchoesReportsAndCloses) {
  TServerProcess server(TestPKI().Loopback);
  std::string first = server.Line();
  ASSERT_EQ(first.rfind("PORT ", 0), 0u) << first;
  TQuicTestClient client;
  // The first line is "PORT " followed by the number, hence the offset of 5.
  ASSERT_EQ(client.Start(uint16_t(std::stoi(first.substr(5)))), NC_OK);
  ASSERT_TRUE(client.WaitConnected());
  int64_t channel = nc_open_channel(client.Handle(), 1, 1);
  ASSERT_EQ(nc_channel_send(client.Handle(), channel, "ping", 4), NC_OK);
  EXPECT_EQ(server.LineStarting("MESSAGE"),
            "MESSAGE " + std::to_string(channel) + " 1 0 4 70696e67");
  ASSERT_TRUE(client.WaitMessages(1));
  // A command on standard input makes the server open channel 21 and send "hello", which arrives
  // as the second message.
  server.Command("open 21 0 hello");
  ASSERT_TRUE(client.WaitMessages(2));
  {
    std::lock_guard lock(client.Lock());
    EXPECT_EQ(client.Messages[0].Bytes, "ping");
    EXPECT_EQ(client.Messages[1].Channel, 21);
    EXPECT_EQ(client.Messages[1].Bytes, "hello");
  }
  // This command closes the connection, so the client sees an ordinary disconnect.
  server.Command("close 7");
  ASSERT_TRUE(client.WaitEnded());
  EXPECT_TRUE(client.Disconnected);
}

}  // namespace
}  // namespace kvx::test
