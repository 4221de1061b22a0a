#pragma once
// The bytes of a remote call's payload: little-endian numbers, length-prefixed strings and
// blobs. The reader treats its input as hostile: every read is checked against what is left.
// Values without shared state; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "comm/remote/KVXRemotable.h"
#include "foundation/containers/KVXBytes.h"

namespace kvx {

// An interface argument travels as a blob: an auto-proxy reference (25 bytes, the first 'a') or
// the object's serialized content (the first byte 'c').
constexpr uint8_t CAutoProxyMarker = 'a';
constexpr uint8_t CContentMarker = 'c';
constexpr size_t CAutoProxyBlobLength = 25;

class TKVXRemotePayloadWriter {
 public:
  explicit TKVXRemotePayloadWriter(size_t AReserve = 64) { FBytes.reserve(AReserve); }

  size_t Size() const { return FBytes.size(); }
  // Room for AMore bytes beyond what is written, so a large argument costs one allocation.
  void Reserve(size_t AMore) { FBytes.reserve(FBytes.size() + AMore); }

  void Int(int64_t AValue, size_t AWidth);  // the low AWidth bytes
  void Bytes(std::string_view ABytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(ABytes.data());
    FBytes.insert(FBytes.end(), p, p + ABytes.size());
  }
  void AnsiString(std::string_view ABytes);    // byte count, bytes
  void UnicodeString(std::string_view AUtf8);  // UTF-16 unit count, UTF-16LE
  void Blob(std::string_view ABlob);           // byte count, bytes
  // A scalar or string argument by its wire kind (interfaces are written as blobs).
  void Scalar(TKVXWireKind AKind, const TKVXRemoteArg& AArg);
  TKVXBytes Take() { return std::move(FBytes); }

 private:
  TKVXBytes FBytes;
};

class TKVXRemotePayloadReader {
 public:
  explicit TKVXRemotePayloadReader(std::span<const uint8_t> APayload) : FRest(APayload) {}

  // Raise EKVXException "not enough data" when fewer bytes are left.
  int64_t Int(size_t AWidth, bool ASigned);
  std::span<const uint8_t> Bytes(size_t ACount);
  // Length-prefixed: a negative length raises EKVXRemoteCallError "z", more than is left "s".
  std::string AnsiString();
  std::string UnicodeString();  // as UTF-8; a lone surrogate reads as U+FFFD
  std::span<const uint8_t> Blob();
  // A scalar or string of the declared kind (a float's own kind byte decides its width).
  TKVXRemoteValue Scalar(TKVXWireKind AKind);
  size_t Remaining() const { return FRest.size(); }

 private:
  size_t CheckedLength(size_t AUnitSize);

  std::span<const uint8_t> FRest;
};

// The interface identity in its standard binary layout (16 bytes).
void PutGuid(uint8_t* ADest, const TKVXGuid& AGuid);
TKVXGuid GetGuid(const uint8_t* ASource);

// UTF-16 code units of UTF-8 text (a byte that is no part of a UTF-8 sequence counts as U+FFFD).
std::u16string Utf8ToUtf16(std::string_view AUtf8);

}  // namespace kvx
