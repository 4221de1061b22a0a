#pragma once
// Debian's squid as a real HTTP proxy on 127.0.0.1 for tests: a generated squid.conf in a
// temporary folder of its own (logs, pid, hosts file; no cache), a free port, started in the
// foreground and stopped at the end. As root, squid works as the "proxy" user: the folder is
// handed to it. Extra configuration (authentication helpers) comes before "http_access"; files
// it names (password files) are written first, "@DIR@" in it standing for the folder.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KVXHttpTestSupport.h"
#include "KVXTestChild.h"

namespace kvx::test {

class TKVXSquidProxy {
 public:
  static constexpr const char* Binary = "/usr/sbin/squid";
  static bool Available() { return ::access(Binary, X_OK) == 0; }

  // AHosts: names the proxy resolves (to 127.0.0.1 in tests); AConfig: lines before the access
  // rules; AAccess: the access rules.
  TKVXSquidProxy(const std::map<std::string, std::string>& AHosts, std::string AConfig = "",
                 const std::string& AAccess = "http_access allow all",
                 const std::map<std::string, std::string>& AFiles = {}) {
    char pattern[] = "/tmp/kvx-squid-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    Dir = pattern;
    std::filesystem::permissions(Dir, std::filesystem::perms::owner_all |
                                          std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_exec);
    std::ofstream hosts(Dir + "/hosts");
    for (const auto& [name, address] : AHosts) hosts << address << " " << name << "\n";
    hosts.close();
    for (const auto& [name, text] : AFiles) std::ofstream(Dir + "/" + name) << text;
    for (size_t at; (at = AConfig.find("@DIR@")) != std::string::npos;) AConfig.replace(at, 5, Dir);
    Port = FreePort();
    std::ofstream conf(Dir + "/squid.conf");
    conf << "http_port 127.0.0.1:" << Port << "\n"
         << "pid_filename " << Dir << "/squid.pid\n"
         << "cache_log " << Dir << "/cache.log\n"
         << "access_log stdio:" << Dir << "/access.log\n"
         << "cache deny all\n"
         << "hosts_file " << Dir << "/hosts\n"
         << "visible_hostname kvx-test-squid\n"
         << "shutdown_lifetime 0 seconds\n"
         << "coredump_dir " << Dir << "\n"
         << "netdb_filename none\n"
         << "logfile_rotate 0\n"
         << "icp_port 0\n"
         << "htcp_port 0\n"
         << AConfig << "\n"
         << AAccess << "\n";
    conf.close();
    HandToSquidUser();
    if (!FChild.Start({"/bin/sh", "-c",
                       std::string("exec ") + Binary + " -N -d 1 -f " + Dir + "/squid.conf 2>&1"}))
      return;
    while (auto line = FChild.ReadLine(std::chrono::seconds(30))) {
      Output.push_back(*line);
      if (line->find("Accepting HTTP Socket connections") != std::string::npos) {
        // Squid says so just before it listens: the port answers a moment later.
        FReady = WaitUntilListening();
        break;
      }
      if (line->find("FATAL") != std::string::npos) break;
    }
  }
  ~TKVXSquidProxy() {
    FChild.Stop();
    std::error_code ec;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
  }

  bool Ready() const { return FReady; }
  // The access log once a line containing AText is in it (squid writes it after the
  // exchange), or as it is after ATimeout.
  std::vector<std::string> AccessLogWith(
      const std::string& AText, std::chrono::milliseconds ATimeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    for (;;) {
      auto lines = AccessLog();
      for (const auto& l : lines)
        if (l.find(AText) != std::string::npos) return lines;
      if (std::chrono::steady_clock::now() >= deadline) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::vector<std::string> AccessLog() const {
    std::vector<std::string> lines;
    std::ifstream in(Dir + "/access.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string OutputText() const {
    std::string all;
    for (const auto& l : Output) all += l + "\n";
    return all;
  }

  std::string Dir;
  uint16_t Port = 0;
  std::vector<std::string> Output;

 private:
  bool WaitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(Port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool open = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(s);
      if (open) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Port 0 bound and let go: squid binds the number a moment later.
  static uint16_t FreePort() { return FreeLoopbackPort(); }
  void HandToSquidUser() {
    if (::geteuid() != 0) return;
    const passwd* user = ::getpwnam("proxy");
    if (!user) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Dir))
      (void)!::chown(entry.path().c_str(), user->pw_uid, user->pw_gid);
    (void)!::chown(Dir.c_str(), user->pw_uid, user->pw_gid);
  }

  TTestChild FChild;
  bool FReady = false;
};

}  // namespace kvx::test
