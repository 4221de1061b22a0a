#pragma once
// Shared pieces of the proxy detection tests: captured log lines as one text, a desktop reader
// fake that counts its calls, and small socket helpers for loopback exchanges.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "KVXTestLogCapture.h"
#include "comm/proxy/KVXSystemProxyReader.h"

namespace kvx::test {

// Every captured line, one a line ("W text").
inline std::string AllLines(TLogCapture& ALog) {
  std::string all;
  for (const auto& line : ALog.Lines()) all += line + "\n";
  return all;
}

// Answers from tables and counts what it was asked.
class TFakeProxyReader : public TKVXInterfacedObject, public IKVXSystemProxyReader {
 public:
  bool Available() override { return IsAvailable; }
  uint32_t GetLastError() override { return 126; }
  uint32_t GetProxyConfigForCurrentUser(TKVXCurrentUserProxyConfig& AConfig) override {
    ++ConfigCalls;
    AConfig = Config;
    return ConfigError;
  }
  uint32_t GetProxyForUrl(const std::string& AURL, const TKVXAutoProxyOptions& AOptions,
                          std::string& AProxyList) override {
    ++LookupCalls;
    LastOptions = AOptions;
    AProxyList = LookupList;
    return LookupError;
  }
  int Calls() const { return ConfigCalls + LookupCalls; }

  bool IsAvailable = true;
  TKVXCurrentUserProxyConfig Config;
  uint32_t ConfigError = 0;
  std::string LookupList;
  uint32_t LookupError = CAutoProxyDetectionFailed;
  int ConfigCalls = 0;
  int LookupCalls = 0;
  TKVXAutoProxyOptions LastOptions;
};

// A connected socket to 127.0.0.1:APort, or -1.
inline int ConnectLoopback(int APort) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(APort));
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// Sends ARequest and reads until the peer closes (10 s at most).
inline std::string Exchange(int APort, const std::string& ARequest) {
  const int s = ConnectLoopback(APort);
  if (s < 0) return {};
  (void)!::write(s, ARequest.data(), ARequest.size());
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(s, buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, size_t(n));
  }
  ::close(s);
  return answer;
}

}  // namespace kvx::test
