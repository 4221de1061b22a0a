#pragma once
// A Python test peer of tests/peers/ on 127.0.0.1: its ports by listener name ("PORT NAME n"
// lines up to "READY"), the JSON records it prints ("REQ {...}") and commands on its standard
// input. Stopped at the end.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KVXTestChild.h"

namespace kvx::test {

class TKVXPythonPeer {
 public:
  TKVXPythonPeer(const std::string& AScript, const std::vector<std::string>& AArgs) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-B",
                                     std::string(KVX_TEST_SOURCE_DIR) + "/peers/" + AScript};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    if (!FChild.Start(argv)) return;
    while (auto line = FChild.ReadLine(std::chrono::seconds(20))) {
      if (*line == "READY") {
        FReady = true;
        break;
      }
      if (line->rfind("PORT ", 0) == 0) {
        const size_t space = line->rfind(' ');
        FPorts[line->substr(5, space - 5)] = uint16_t(std::stoi(line->substr(space + 1)));
      }
    }
  }

  bool Ready() const { return FReady; }
  uint16_t Port(const std::string& AName) const {
    auto it = FPorts.find(AName);
    return it == FPorts.end() ? 0 : it->second;
  }

  // The next record with the prefix (e.g. "REQ "), other lines kept in Seen.
  std::optional<nlohmann::json> Next(
      const std::string& APrefix, std::chrono::milliseconds ATimeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto line = FChild.ReadLine(left);
      if (!line) return std::nullopt;
      if (line->rfind(APrefix, 0) == 0) return nlohmann::json::parse(line->substr(APrefix.size()));
      Seen.push_back(*line);
    }
  }

  // A command line on the peer's standard input.
  void WriteLine(const std::string& ALine) { FChild.WriteLine(ALine); }

  // Drops what the peer printed so far (records of earlier tests).
  void Drain() {
    while (auto line = FChild.ReadLine(std::chrono::milliseconds(20))) Seen.push_back(*line);
  }

  std::vector<std::string> Seen;

 private:
  TTestChild FChild;
  std::map<std::string, uint16_t> FPorts;
  bool FReady = false;
};

}  // namespace kvx::test
