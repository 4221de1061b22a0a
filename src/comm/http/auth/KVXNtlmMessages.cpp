/*
 * Builds and reads the NTLM messages of one handshake. NegotiateMessage opens it, and
 * ParseChallengeMessage checks the server's reply within its bounds. NTOWFv2 turns the password
 * and the names from SplitUserName into the response key, ComputeResponses answers the parsed
 * challenge with that key, and AuthenticateMessage packs the responses with the names. Every
 * integer goes on the wire little-endian through the Put and Get helpers, and each variable field
 * is described by a length, a repeated length and a 32-bit offset from the start of the message.
 */
#include "comm/http/auth/KVXNtlmMessages.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "comm/http/auth/KVXMD4.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx::ntlm {
namespace {

constexpr uint8_t KSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint16_t KAvEOL = 0;
constexpr uint16_t KAvTimestamp = 7;

void Put16(TKVXBytes& AOut, uint16_t AValue) {
  AOut.push_back(uint8_t(AValue));
  AOut.push_back(uint8_t(AValue >> 8));
}

void Put32(TKVXBytes& AOut, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AOut.push_back(uint8_t(AValue >> (8 * i)));
}

uint16_t Get16(std::span<const uint8_t> A, size_t AAt) {
  return uint16_t(A[AAt] | A[AAt + 1] << 8);
}

uint32_t Get32(std::span<const uint8_t> A, size_t AAt) {
  return uint32_t(A[AAt]) | uint32_t(A[AAt + 1]) << 8 | uint32_t(A[AAt + 2]) << 16 |
         uint32_t(A[AAt + 3]) << 24;
}

std::array<uint8_t, 16> HmacMD5(std::span<const uint8_t> AKey, std::span<const uint8_t> AData) {
  std::array<uint8_t, 16> out{};
  unsigned int length = 0;
  HMAC(EVP_md5(), AKey.data(), int(AKey.size()), AData.data(), AData.size(), out.data(), &length);
  return out;
}

std::span<const uint8_t> Bytes(std::string_view AText) {
  return {reinterpret_cast<const uint8_t*>(AText.data()), AText.size()};
}

std::string UpperAscii(std::string AText) {
  for (char& c : AText)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return AText;
}

}  // namespace

// The fixed part is 32 bytes: signature 8, type 4, flags 4 and two 8-byte field headers. Offset 32
// therefore points at the end of the message, where the empty fields would start.
TKVXBytes NegotiateMessage() {
  TKVXBytes out(KSignature, KSignature + 8);
  Put32(out, 1);
  Put32(out, ClientFlags);
  for (int field = 0; field < 2; ++field) {  // domain and workstation: empty, at the end
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 32);
  }
  return out;
}

std::optional<TChallengeMessage> ParseChallengeMessage(std::span<const uint8_t> AMessage) {
  constexpr size_t KFixed = 32;  // signature, type, target name fields, flags, challenge
  if (AMessage.size() < KFixed || std::memcmp(AMessage.data(), KSignature, 8) != 0 ||
      Get32(AMessage, 8) != 2)
    return std::nullopt;
  TChallengeMessage result;
  result.Flags = Get32(AMessage, 20);
  std::memcpy(result.ServerChallenge.data(), AMessage.data() + 24, 8);
  // The target name is not used. The target information counts only when the flag says so
  // (minimal servers leave its fields out).
  if (!(result.Flags & NegotiateTargetInfo)) return result;
  // With the flag set, the target information header sits at 40..47, with the length at 40 and the
  // offset at 44, so a shorter message is refused.
  if (AMessage.size() < 48) return std::nullopt;
  const size_t infoLength = Get16(AMessage, 40), infoOffset = Get32(AMessage, 44);
  // Real target information is a few hundred bytes; the responses carry it in 16-bit fields.
  if (infoOffset > AMessage.size() || infoLength > AMessage.size() - infoOffset ||
      infoLength > 16384)
    return std::nullopt;
  const auto info = AMessage.subspan(infoOffset, infoLength);
  result.TargetInfo.assign(info.begin(), info.end());
  // AV pairs: id, length, value; the list ends with MsvAvEOL.
  const std::span<const uint8_t> pairs(result.TargetInfo);
  size_t at = 0;
  bool ended = pairs.empty();
  // A list with pairs but no MsvAvEOL, or a pair whose length runs past the field, refuses the
  // whole message; an empty field counts as already ended. Bytes after MsvAvEOL stay in TargetInfo
  // but are not walked. A timestamp of any length other than 8 is skipped, and a later one
  // replaces an earlier one.
  while (!ended) {
    if (pairs.size() - at < 4) return std::nullopt;
    const uint16_t id = Get16(pairs, at), length = Get16(pairs, at + 2);
    at += 4;
    if (pairs.size() - at < length) return std::nullopt;
    if (id == KAvEOL) ended = true;
    if (id == KAvTimestamp && length == 8)
      result.Timestamp = uint64_t(Get32(pairs, at)) | uint64_t(Get32(pairs, at + 4)) << 32;
    at += length;
  }
  return result;
}

std::array<uint8_t, 16> NTHash(const TKVXSecureString& APassword) {
  std::string unicode = Utf8ToUtf16(APassword.View(), true);
  const auto hash = MD4(unicode);
  // The UTF-16 copy of the password is overwritten once hashed, as NTOWFv2 does with the NT hash
  // after using it as the key.
  std::fill(unicode.begin(), unicode.end(), '\0');
  return hash;
}

std::array<uint8_t, 16> NTOWFv2(const TKVXSecureString& APassword, const std::string& AUser,
                                const std::string& ADomain) {
  std::array<uint8_t, 16> key = NTHash(APassword);
  // Only the user name is upper-cased, and only its ASCII letters; the domain goes in as given, so
  // "Bob" in "corp" hashes the UTF-16LE of "BOBcorp".
  const auto result = HmacMD5(key, Bytes(Utf8ToUtf16(UpperAscii(AUser) + ADomain, true)));
  key.fill(0);
  return result;
}

TNtlmV2Responses ComputeResponses(const std::array<uint8_t, 16>& AResponseKey,
                                  const TChallengeMessage& AChallenge,
                                  const TChallengeBytes& AClientChallenge, uint64_t ATime) {
  // temp: version 1, 1, six zero bytes, time, client challenge, four zero bytes, the server's AV
  // pairs, four zero bytes.
  TKVXBytes temp = {1, 1, 0, 0, 0, 0, 0, 0};
  // temp is 32 bytes plus the AV pairs. With 100 bytes of target information it is 132 bytes, and
  // the NT response built from it is 16 + 132 = 148 bytes.
  for (int i = 0; i < 8; ++i) temp.push_back(uint8_t(ATime >> (8 * i)));
  temp.insert(temp.end(), AClientChallenge.begin(), AClientChallenge.end());
  temp.insert(temp.end(), 4, 0);
  temp.insert(temp.end(), AChallenge.TargetInfo.begin(), AChallenge.TargetInfo.end());
  temp.insert(temp.end(), 4, 0);

  TKVXBytes proofInput(AChallenge.ServerChallenge.begin(), AChallenge.ServerChallenge.end());
  proofInput.insert(proofInput.end(), temp.begin(), temp.end());
  const auto proof = HmacMD5(AResponseKey, proofInput);

  TNtlmV2Responses result;
  result.NtChallengeResponse.assign(proof.begin(), proof.end());
  result.NtChallengeResponse.insert(result.NtChallengeResponse.end(), temp.begin(), temp.end());
  // Either branch gives 24 bytes: zeros, or the 16-byte HMAC of server and client challenge
  // followed by the 8-byte client challenge.
  if (AChallenge.Timestamp) {
    result.LmChallengeResponse.assign(24, 0);
  } else {
    TKVXBytes lmInput(AChallenge.ServerChallenge.begin(), AChallenge.ServerChallenge.end());
    lmInput.insert(lmInput.end(), AClientChallenge.begin(), AClientChallenge.end());
    const auto lm = HmacMD5(AResponseKey, lmInput);
    result.LmChallengeResponse.assign(lm.begin(), lm.end());
    result.LmChallengeResponse.insert(result.LmChallengeResponse.end(), AClientChallenge.begin(),
                                      AClientChallenge.end());
  }
  return result;
}

TKVXBytes AuthenticateMessage(const TNtlmV2Responses& AResponses, const std::string& ADomain,
                              const std::string& AUser, const std::string& AWorkstation) {
  const std::string domain = Utf8ToUtf16(ADomain, true), user = Utf8ToUtf16(AUser, true),
                    workstation = Utf8ToUtf16(AWorkstation, true);
  constexpr uint32_t KPayload = 64;  // fixed part: signature, type, six fields, flags
  TKVXBytes out(KSignature, KSignature + 8);
  Put32(out, 3);
  // Payloads follow the 64-byte fixed part in header order, each offset being the sum of the
  // lengths before it. With a 24-byte LM and a 148-byte NT response, they start at 64 and 88 and
  // the domain at 236. The empty session key field points just past the workstation.
  uint32_t offset = KPayload;
  auto fieldHeader = [&](size_t ALength) {
    Put16(out, uint16_t(ALength));
    Put16(out, uint16_t(ALength));
    Put32(out, offset);
    offset += uint32_t(ALength);
  };
  fieldHeader(AResponses.LmChallengeResponse.size());
  fieldHeader(AResponses.NtChallengeResponse.size());
  fieldHeader(domain.size());
  fieldHeader(user.size());
  fieldHeader(workstation.size());
  fieldHeader(0);  // no session key: neither signing nor sealing
  Put32(out, ClientFlags);
  out.insert(out.end(), AResponses.LmChallengeResponse.begin(),
             AResponses.LmChallengeResponse.end());
  out.insert(out.end(), AResponses.NtChallengeResponse.begin(),
             AResponses.NtChallengeResponse.end());
  for (const std::string* text : {&domain, &user, &workstation})
    out.insert(out.end(), text->begin(), text->end());
  return out;
}

void SplitUserName(const std::string& ALogin, std::string& AUser, std::string& ADomain) {
  // A backslash wins over '@': "CORP\bob@x" gives domain "CORP" and user "bob@x". The '@' is
  // searched from the end, so "a@b@c" gives user "a@b" and domain "c".
  const size_t slash = ALogin.find('\\');
  const size_t at = ALogin.rfind('@');
  if (slash != std::string::npos) {
    ADomain = ALogin.substr(0, slash);
    AUser = ALogin.substr(slash + 1);
  } else if (at != std::string::npos) {
    AUser = ALogin.substr(0, at);
    ADomain = ALogin.substr(at + 1);
  } else {
    AUser = ALogin;
    ADomain.clear();
  }
}

}  // namespace kvx::ntlm
