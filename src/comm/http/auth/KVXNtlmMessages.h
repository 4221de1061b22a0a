#pragma once
// NTLM messages and NTLMv2 responses (MS-NLMP): the NEGOTIATE a client sends first, the
// server's CHALLENGE read within its bounds, the NTLMv2 responses computed from the password,
// and the AUTHENTICATE that carries them. No LM or NTLMv1, no signing or sealing. Any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "config/credentials/KVXSecureString.h"
#include "foundation/containers/KVXBytes.h"

namespace kvx::ntlm {

constexpr uint32_t NegotiateUnicode = 0x00000001;
constexpr uint32_t RequestTarget = 0x00000004;
constexpr uint32_t NegotiateNTLM = 0x00000200;
constexpr uint32_t NegotiateAlwaysSign = 0x00008000;
constexpr uint32_t NegotiateExtendedSessionSecurity = 0x00080000;
constexpr uint32_t NegotiateTargetInfo = 0x00800000;
constexpr uint32_t Negotiate128 = 0x20000000;
constexpr uint32_t Negotiate56 = 0x80000000;
constexpr uint32_t ClientFlags = NegotiateUnicode | RequestTarget | NegotiateNTLM |
                                 NegotiateAlwaysSign | NegotiateExtendedSessionSecurity |
                                 Negotiate128 | Negotiate56;

using TChallengeBytes = std::array<uint8_t, 8>;

TKVXBytes NegotiateMessage();

struct TChallengeMessage {
  uint32_t Flags = 0;
  TChallengeBytes ServerChallenge{};
  TKVXBytes TargetInfo;               // the AV pairs, as received
  std::optional<uint64_t> Timestamp;  // MsvAvTimestamp, when the server gave one
};

// Nothing when the bytes are not a well-formed CHALLENGE_MESSAGE (signature, type, and, when
// the target information flag is set, its field inside the message holding AV pairs ended by
// MsvAvEOL).
std::optional<TChallengeMessage> ParseChallengeMessage(std::span<const uint8_t> AMessage);

// NTOWFv2: HMAC-MD5 keyed with MD4(UTF-16LE(password)) over UTF-16LE(upper(user) + domain).
std::array<uint8_t, 16> NTOWFv2(const TKVXSecureString& APassword, const std::string& AUser,
                                const std::string& ADomain);
std::array<uint8_t, 16> NTHash(const TKVXSecureString& APassword);

struct TNtlmV2Responses {
  TKVXBytes NtChallengeResponse;  // NTProofStr followed by the client blob
  TKVXBytes LmChallengeResponse;  // LMv2, or 24 zero bytes when the server sent a timestamp
};

// ATime in FILETIME units (100 ns since 1601).
TNtlmV2Responses ComputeResponses(const std::array<uint8_t, 16>& AResponseKey,
                                  const TChallengeMessage& AChallenge,
                                  const TChallengeBytes& AClientChallenge, uint64_t ATime);

TKVXBytes AuthenticateMessage(const TNtlmV2Responses& AResponses, const std::string& ADomain,
                              const std::string& AUser, const std::string& AWorkstation);

// "DOMAIN\user" and "user@domain" into user and domain; a plain name has no domain.
void SplitUserName(const std::string& ALogin, std::string& AUser, std::string& ADomain);

}  // namespace kvx::ntlm
