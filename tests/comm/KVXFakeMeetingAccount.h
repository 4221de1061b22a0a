#pragma once
// The account the fake meeting server is started with, and the password digest it checks.

#include <openssl/sha.h>

#include <cctype>
#include <span>
#include <string>

#include "comm/message/KVXCommMsg.h"

namespace kvx::test {

constexpr const char* CMeetingID = "0123456789abcdef@meet.example";
constexpr const char* CPassword = "p\xC3\xA4ssw0rd-never-logged";

// Lower-case hexadecimal SHA-256 of AText.
inline std::string Sha256Hex(const std::string& AText) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(AText.data()), AText.size(), d);
  std::string hex = TKVXCommMsg::AsHexString(std::span<const uint8_t>(d, sizeof d));
  for (char& c : hex) c = char(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

}  // namespace kvx::test
