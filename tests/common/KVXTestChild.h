#pragma once
// A child process for tests, with its standard input and output on pipes, and a test peer: a
// child that binds 127.0.0.1 on port 0 and prints "PORT <n>" as its first line. Started as the
// program starts its own children (kvx_platform); killed and reaped at the end of the object.
// And a loopback port nobody listens on.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/KVXProcessSpawn.h"

namespace kvx::test {

class TTestChild {
 public:
  TTestChild() = default;
  ~TTestChild() { Stop(); }
  TTestChild(const TTestChild&) = delete;
  TTestChild& operator=(const TTestChild&) = delete;

  // AQuietErrors sends the child's standard error to /dev/null.
  bool Start(const std::vector<std::string>& AArgs, bool AQuietErrors = false) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    TKVXSpawnOptions options;
    options.Argv = AArgs;
    options.StdIn = in[0];
    options.StdOut = out[1];
    if (AQuietErrors) options.StdErr = TKVXSpawnOptions::DevNull;
    try {
      FPid = SpawnProcess(options);
    } catch (const EKVXOSError&) {
      FPid = -1;
    }
    ::close(in[0]);
    ::close(out[1]);
    FIn = in[1];
    FOut = out[0];
    return FPid > 0;
  }

  // The next line of output, or nothing after ATimeout or at the end of the output.
  std::optional<std::string> ReadLine(std::chrono::milliseconds ATimeout) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    for (;;) {
      const size_t eol = FBuffer.find('\n');
      if (eol != std::string::npos) {
        std::string line = FBuffer.substr(0, eol);
        FBuffer.erase(0, eol + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{FOut, POLLIN, 0};
      if (::poll(&fd, 1, int(left.count())) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::read(FOut, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      FBuffer.append(chunk, size_t(n));
    }
  }

  // Reads until a line starting with APrefix; the line, or nothing on timeout.
  std::optional<std::string> WaitFor(
      const std::string& APrefix, std::chrono::milliseconds ATimeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
      if (!line) return std::nullopt;
      if (line->rfind(APrefix, 0) == 0) return line;
    }
    return std::nullopt;
  }

  void WriteLine(const std::string& ALine) {
    const std::string data = ALine + "\n";
    (void)!::write(FIn, data.data(), data.size());
  }

  void Stop() {
    if (FIn >= 0) ::close(FIn);
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0) ::close(FOut);
    FIn = FOut = FPid = -1;
  }

 private:
  pid_t FPid = -1;
  int FIn = -1, FOut = -1;
  std::string FBuffer;
};

class TTestPeer : public TTestChild {
 public:
  // Starts the peer and waits for its port; 0 when it did not start or print one in time.
  int StartPeer(const std::vector<std::string>& AArgs,
                std::chrono::milliseconds ATimeout = std::chrono::seconds(20)) {
    if (!Start(AArgs)) return 0;
    const auto line = WaitFor("PORT ", ATimeout);
    FPort = line ? std::atoi(line->c_str() + 5) : 0;
    return FPort;
  }
  int Port() const { return FPort; }

 private:
  int FPort = 0;
};

// A loopback port nothing listens on: bound on port 0 and let go.
inline uint16_t FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), len);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

}  // namespace kvx::test
