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

inline const std::map<std::string, TKVXBytes>& CommGolden() {
  static const std::map<std::string, TKVXBytes> golden = [] {
    std::map<std::string, TKVXBytes> m;
    std::ifstream in(std::string(KVX_TEST_SOURCE_DIR) + "/comm/fixtures/comm_golden.txt");
    if (!in) throw std::runtime_error("comm_golden.txt is missing");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string name, hex;
      if (fields >> name >> hex) m[name] = FromHex(hex);
    }
    return m;
  }();
  return golden;
}

inline const TKVXBytes& Golden(const std::string& name) { return CommGolden().at(name); }

}  // namespace kvx::test
