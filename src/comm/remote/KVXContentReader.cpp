/*
 * Reads hostile content with a check before every read. Each read first compares what is left in
 * FReader with what it needs, and every failure goes through Refuse, so a malformed payload always
 * ends in EKVXStreamReadError and never reads out of bounds.
 */
#include "comm/remote/KVXContentReader.h"

#include "comm/message/KVXCommMsg.h"
#include "foundation/reports/KVXRtlErrors.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <span>

namespace kvx {
namespace {

// Views the string's bytes as unsigned without copying them, so the caller's content must stay
// alive.
std::span<const uint8_t> ContentReaderBytes(std::string_view AContent) {
  return {reinterpret_cast<const uint8_t*>(AContent.data()), AContent.size()};
}

}  // namespace

TKVXContentReader::TKVXContentReader(std::string_view AKind, std::string_view AContent)
    : FKind(AKind), FContent(AContent), FReader(ContentReaderBytes(AContent)) {}

void TKVXContentReader::Refuse(std::string_view AReason) const {
  // The digest covers the whole content, not only the part left from the failing offset.
  throw EKVXStreamReadError(fmt::format("{}: {} {} at {} ({})", SReadError, FKind, AReason,
                                        Offset(), CommBytesDigest(ContentReaderBytes(FContent))));
}

int32_t TKVXContentReader::Int32() {
  if (FReader.Remaining() < 4) Refuse("content cut short");
  return int32_t(FReader.Int(4, true));
}

uint8_t TKVXContentReader::Byte() {
  if (FReader.Remaining() < 1) Refuse("content cut short");
  return uint8_t(FReader.Int(1, false));
}

std::string TKVXContentReader::Utf8String() { return std::string(Block()); }

std::string_view TKVXContentReader::Block() {
  // Count(1) refuses a length larger than what remains before Bytes is asked. With a length of 10
  // and 6 bytes left, the message is "length 10 past the end".
  const int32_t length = Count(1);
  const auto bytes = FReader.Bytes(size_t(length));
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<int32_t> TKVXContentReader::Int32Array(int32_t ACount) {
  // The product is taken in 64 bits so a count near the int32 maximum cannot wrap. With 3 integers
  // and 10 bytes left, 12 > 10 and the read is refused.
  if (ACount < 0 || uint64_t(ACount) * 4 > FReader.Remaining()) Refuse("content cut short");
  const auto bytes = FReader.Bytes(4 * size_t(ACount));
  std::vector<int32_t> values(static_cast<size_t>(ACount));
  // On a little-endian host the wire bytes already match the memory layout, so one copy fills the
  // vector. The empty check keeps memcpy away from a possibly null pointer.
  if constexpr (std::endian::native == std::endian::little) {
    if (!bytes.empty()) std::memcpy(values.data(), bytes.data(), bytes.size());
  } else {
    // Assembles each value low byte first: the bytes 01 00 00 00 give 1.
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = int32_t(uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                          uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24);
  }
  return values;
}

int32_t TKVXContentReader::Count(size_t AMinItemBytes) {
  const int32_t count = Int32();
  if (count < 0) Refuse(fmt::format("negative length {}", count));
  if (uint64_t(count) * AMinItemBytes > FReader.Remaining())
    Refuse(fmt::format("length {} past the end", count));
  return count;
}

}  // namespace kvx
