#pragma once
// Runs tests/peers/syslog_peer.py on 127.0.0.1 and reads what it reports.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace kvx::test {

class TSyslogPeer {
 public:
  explicit TSyslogPeer(std::vector<std::string> AArgs) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> args = {"/usr/bin/python3",
                                     std::string(KVX_TEST_SOURCE_DIR) + "/peers/syslog_peer.py"};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, argv[0], &fa, nullptr, argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    FIn = in[1];
    FOut = out[0];
    if (auto l = WaitFor("PORT ", std::chrono::seconds(10)))
      Port = uint16_t(std::stoi(l->substr(5)));
  }
  ~TSyslogPeer() {
    ::close(FIn);  // the peer ends when its input closes
    if (FPid > 0) {
      int st;
      for (int i = 0; i < 200 && ::waitpid(FPid, &st, WNOHANG) == 0; ++i) ::usleep(10000);
      if (::waitpid(FPid, &st, WNOHANG) == 0) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &st, 0);
      }
    }
    ::close(FOut);
  }

  // The next line, or nothing after ATimeout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds ATimeout) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    for (;;) {
      if (auto nl = FBuf.find('\n'); nl != std::string::npos) {
        std::string line = FBuf.substr(0, nl);
        FBuf.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{FOut, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
      char buf[4096];
      const ssize_t n = ::read(FOut, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      FBuf.append(buf, size_t(n));
    }
  }
  std::optional<std::string> WaitFor(const std::string& APrefix,
                                     std::chrono::milliseconds ATimeout) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    while (auto l = ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now()))) {
      Seen.push_back(*l);
      if (l->rfind(APrefix, 0) == 0) return l;
    }
    return std::nullopt;
  }
  // The next parsed message.
  std::optional<nlohmann::json> NextMessage(
      std::chrono::milliseconds ATimeout = std::chrono::seconds(10)) {
    auto l = WaitFor("MSG ", ATimeout);
    if (!l) return std::nullopt;
    return nlohmann::json::parse(l->substr(4));
  }

  uint16_t Port = 0;
  std::vector<std::string> Seen;

 private:
  pid_t FPid = -1;
  int FIn = -1, FOut = -1;
  std::string FBuf;
};

// A port nothing listens on right now.
inline uint16_t FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

}  // namespace kvx::test
