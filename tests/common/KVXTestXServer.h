#pragma once
// A private X server (Xvfb) with one screen and no window manager, on a display number the server
// chooses itself (-displayfd), for the tests that need a real X display. Stopped at the end of
// the object.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace kvx::test {

class TTestXServer {
 public:
  TTestXServer() = default;
  ~TTestXServer() { Stop(); }
  TTestXServer(const TTestXServer&) = delete;
  TTestXServer& operator=(const TTestXServer&) = delete;

  // ":N" once the server listens; "" when it did not start within ATimeout.
  std::string Start(const std::string& AScreen = "1280x720x24",
                    std::chrono::milliseconds ATimeout = std::chrono::seconds(60)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    // The server writes its display number to fd 3 once it accepts connections.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3",         "-screen",
                                     "0",    AScreen,      "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&FPid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      FPid = -1;
      ::close(fds[0]);
      return {};
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    while (number.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{fds[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0) break;
      char chunk[32];
      const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
      if (n <= 0) break;
      number.append(chunk, size_t(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      Stop();
      return {};
    }
    FDisplay = ":" + number.substr(0, number.find('\n'));
    return FDisplay;
  }

  void Stop() {
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
    }
    FPid = -1;
    FDisplay.clear();
  }
  const std::string& Display() const { return FDisplay; }

 private:
  pid_t FPid = -1;
  std::string FDisplay;
};

}  // namespace kvx::test
