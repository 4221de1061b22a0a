#pragma once
// Pieces of the HTTP client and proxy manager tests: a proxy settings retriever with a fixed
// answer, the field of a recorded request, a free loopback port, a listener that never
// completes a connection, and the process's resident memory and its peak.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KVXRecordedRequest.h"
#include "KVXTestChild.h"
#include "config/legacy/KVXProxySettings.h"

namespace kvx::test {

class TKVXFixedProxyRetriever : public TKVXInterfacedObject, public IKVXProxySettingsRetriever {
 public:
  TKVXFixedProxyRetriever(std::string AHost, int APort, std::string ALogin = "",
                          std::string APassword = "")
      : FHost(std::move(AHost)),
        FPort(APort),
        FLogin(std::move(ALogin)),
        FPassword(std::move(APassword)) {}
  TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string& AURL) override {
    {
      std::lock_guard lock(FLock);
      FAsked.push_back(AURL);
    }
    TKVXPtr<IKVXProxySettings> settings = NewProxySettings();
    settings->SetActive(!FHost.empty());
    settings->SetProxy(FHost);
    settings->SetPort(FPort);
    settings->SetLogin(FLogin);
    settings->SetPassword(FPassword);
    return settings;
  }
  std::vector<std::string> Asked() {
    std::lock_guard lock(FLock);
    return FAsked;
  }

 private:
  std::string FHost;
  int FPort;
  std::string FLogin, FPassword;
  std::mutex FLock;
  std::vector<std::string> FAsked;
};

// The value of the first field named AName (ASCII case ignored) of a recorded request.
inline std::optional<std::string> RecordedField(const nlohmann::json& ARequest,
                                                const std::string& AName) {
  const std::vector<std::string> values = RecordedFields(ARequest, AName);
  if (values.empty()) return std::nullopt;
  return values[0];
}

// A listener whose backlog is full: further connection attempts get no answer.
class TKVXSilentListener {
 public:
  TKVXSilentListener() {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(FListener, reinterpret_cast<sockaddr*>(&a), len);
    ::listen(FListener, 0);
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
    // Fill the queue: these are never accepted.
    for (int i = 0; i < 4; ++i) {
      const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(s, reinterpret_cast<sockaddr*>(&a), len);
      FFillers.push_back(s);
    }
  }
  ~TKVXSilentListener() {
    for (int s : FFillers) ::close(s);
    ::close(FListener);
  }
  uint16_t Port = 0;

 private:
  int FListener = -1;
  std::vector<int> FFillers;
};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long StatusKiB(const std::string& AField) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(AField + ":", 0) == 0) return std::stol(line.substr(AField.size() + 1));
  return -1;
}
// Starts the peak (VmHWM) again from the present resident size.
inline void ResetPeakResidentMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace kvx::test
