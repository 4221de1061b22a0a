#pragma once
// MD4 (RFC 1320), for the NT hash of NTLM only: OpenSSL 3 keeps MD4 in its legacy provider.
// Any thread.

#include <array>
#include <cstdint>
#include <string_view>

namespace kvx {

std::array<uint8_t, 16> MD4(std::string_view AData);

}  // namespace kvx
