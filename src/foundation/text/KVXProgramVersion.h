#pragma once
// The version with which the client names itself to the server. Value type; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

struct TKVXProtocolVersion {
  uint8_t ProgramType = 0;  // 0 for the client
  uint16_t Major = 0;       // major * 10 + minor: 171 for 17.1, so minor is one digit
  uint16_t Minor = 0;       // the patch number
  std::string Build;        // build stamp, may be empty

  TKVXProtocolVersion() = default;
  TKVXProtocolVersion(uint8_t AProgramType, uint16_t AMajor, uint16_t AMinor,
                      std::string ABuild = {})
      : ProgramType(AProgramType), Major(AMajor), Minor(AMinor), Build(std::move(ABuild)) {}

  // "major.minor.patch" ("17.1.11"); any other text, or a number out of range, gives 0.0.0.
  static TKVXProtocolVersion FromString(std::string_view AText);

  // "%d.%d.%d", followed by "." and the build when asked for and the build is not empty.
  std::string ToString(bool AWithBuild = false) const;
  // Same kind of program and same major.minor.
  bool IsCompatible(const TKVXProtocolVersion& AOther) const;
  // Major * 65536 + Minor; ProgramType and Build take no part in comparisons.
  uint32_t OrderValue() const { return (uint32_t(Major) << 16) | Minor; }

  friend bool operator==(const TKVXProtocolVersion& A, const TKVXProtocolVersion& B) {
    return A.OrderValue() == B.OrderValue();
  }
  friend auto operator<=>(const TKVXProtocolVersion& A, const TKVXProtocolVersion& B) {
    return A.OrderValue() <=> B.OrderValue();
  }
};

// The client's own version, 17.1.11.
const TKVXProtocolVersion& CurrentProtocolVersion();

}  // namespace kvx
