#pragma once
// Golden bytes written by fixtures/make_comm_fixtures.py from the wire layout alone.

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/containers/KVXBytes.h"

namespace kvx::test {

inline TKVXBytes FromHex(const std::string& hex) {
  TKVXBytes out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The "<name> <hex>" lines of one file of fixtures/.
inline std::map<std::string, TKVXBytes> ReadGoldenFile(const std::string& AFile) {
  std::map<std::string, TKVXBytes> m;
  std::ifstream in(std::string(KVX_TEST_SOURCE_DIR) + "/comm/fixtures/" + AFile);
  if (!in) throw std::runtime_error(AFile + " is missing");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, hex;
    if (fields >> name >> hex) m[name] = FromHex(hex);
  }
  return m;
}

inline const std::map<std::string, TKVXBytes>& CommGolden() {
  static const std::map<std::string, TKVXBytes> golden = ReadGoldenFile("comm_golden.txt");
  return golden;
}

inline const TKVXBytes& Golden(const std::string& name) { return CommGolden().at(name); }

// Media samples, queues and stream calls (make_media_fixtures.py).
inline const TKVXBytes& MediaGolden(const std::string& name) {
  static const std::map<std::string, TKVXBytes> golden = ReadGoldenFile("media_golden.txt");
  return golden.at(name);
}

}  // namespace kvx::test
