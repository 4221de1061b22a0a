#pragma once
// The requests a test peer prints as JSON: their header fields, "headers": [[name, value], ...]
// in arrival order.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvx::test {

// The values of every field named AName (ASCII case ignored), in order.
inline std::vector<std::string> RecordedFields(const nlohmann::json& ARequest,
                                               std::string_view AName) {
  std::vector<std::string> values;
  for (const auto& field : ARequest["headers"]) {
    const std::string name = field[0];
    if (name.size() == AName.size() &&
        std::equal(name.begin(), name.end(), AName.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      values.push_back(field[1]);
  }
  return values;
}

}  // namespace kvx::test
