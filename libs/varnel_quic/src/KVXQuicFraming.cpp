/*
 * Encodes and decodes the channel framing: big-endian integer helpers, the 9-byte channel header
 * (id, priority), the 17-byte unreliable header (adding a sequence number), and two decoders.
 * TQuicStreamDecoder walks a reliable stream as an optional header, then 4-byte length-prefixed
 * messages, and hands each whole message to an IQuicMessageSink. TQuicUniStreamDecoder buffers one
 * unreliable message until the stream ends. Each decoder records its first fault and returns it
 * from every later call.
 */
#include "KVXQuicFraming.h"

#include <algorithm>
#include <cstring>

namespace kvx::quic {

// Writes the low 4 bytes big-endian, filling from the last byte back; e.g. 0x01020304 gives 01 02
// 03 04.
void PutU32(uint8_t* AOut, uint32_t AValue) {
  for (int i = 3; i >= 0; --i, AValue >>= 8) AOut[i] = uint8_t(AValue);
}

void PutU64(uint8_t* AOut, uint64_t AValue) {
  for (int i = 7; i >= 0; --i, AValue >>= 8) AOut[i] = uint8_t(AValue);
}

uint32_t GetU32(const uint8_t* AIn) {
  return uint32_t(AIn[0]) << 24 | uint32_t(AIn[1]) << 16 | uint32_t(AIn[2]) << 8 | AIn[3];
}

// The high 4 bytes come first, then the low 4.
uint64_t GetU64(const uint8_t* AIn) { return uint64_t(GetU32(AIn)) << 32 | GetU32(AIn + 4); }

void PutChannelHeader(uint8_t* AOut, int64_t AChannelId, uint8_t APriority) {
  // The signed id goes out as its two's complement bits; ValidChannel on the reading side rejects
  // anything above INT64_MAX.
  PutU64(AOut, uint64_t(AChannelId));
  AOut[8] = APriority;
}

void PutUnreliableHeader(uint8_t* AOut, const TUnreliableHeader& AHeader) {
  PutChannelHeader(AOut, AHeader.ChannelId, AHeader.Priority);
  // The sequence number follows the 9-byte channel header and fills bytes 9 to 16.
  PutU64(AOut + KChannelHeaderSize, AHeader.Seq);
}

bool ValidChannel(uint64_t ARawId, uint8_t APriority) {
  // An id with the top bit set would turn negative as int64_t, so it is refused, as is any
  // priority other than 0 or 1.
  return ARawId <= uint64_t(INT64_MAX) && APriority <= 1;
}

std::optional<TUnreliableHeader> ParseUnreliableHeader(const uint8_t* AData, size_t ALength) {
  if (ALength < KUnreliableHeaderSize) return std::nullopt;
  uint64_t raw = GetU64(AData);
  if (!ValidChannel(raw, AData[8])) return std::nullopt;
  return TUnreliableHeader{int64_t(raw), AData[8], GetU64(AData + KChannelHeaderSize)};
}

const char* DecodeText(EDecode AResult) {
  switch (AResult) {
    case EDecode::Ok:
      return "ok";
    case EDecode::BadHeader:
      return "bad channel header";
    case EDecode::Refused:
      return "channel refused";
    case EDecode::TooLarge:
      return "message over the size limit";
    case EDecode::Truncated:
      return "stream ended inside a message";
  }
  // Reached only for a value outside the enum.
  return "?";
}

TQuicStreamDecoder::TQuicStreamDecoder(bool AExpectHeader, size_t AMaxMessage)
    : FExpectHeader(AExpectHeader), FMaxMessage(AMaxMessage) {}

// Bytes may arrive split anywhere. Partial header and length bytes wait in FHead across calls,
// whole messages inside this chunk go straight to the sink, and split bodies are gathered in
// FBuffer.
EDecode TQuicStreamDecoder::Feed(const uint8_t* AData, size_t ALength, IQuicMessageSink& ASink) {
  if (FFault != EDecode::Ok) return FFault;
  const uint8_t* p = AData;
  const uint8_t* end = AData + ALength;
  if (FExpectHeader) {
    // Takes only what completes the 9-byte header; e.g. with 4 bytes held and 10 arriving, it
    // copies 5 and leaves 5 for the length prefix.
    size_t n = std::min(KChannelHeaderSize - FHeadHave, ALength);
    if (n) std::memcpy(FHead + FHeadHave, p, n);
    FHeadHave += n;
    p += n;
    if (FHeadHave < KChannelHeaderSize) return EDecode::Ok;
    // FHead is reused below for split length prefixes, so its count restarts here.
    FHeadHave = 0;
    FExpectHeader = false;
    uint64_t raw = GetU64(FHead);
    if (!ValidChannel(raw, FHead[8])) return FFault = EDecode::BadHeader;
    // From here on, FFault makes every later Feed and Finish report the same result.
    if (!ASink.OnChannelHeader(int64_t(raw), FHead[8])) return FFault = EDecode::Refused;
  }
  while (p < end) {
    if (!FInBody) {
      // Fast path: the whole 4-byte length is in this chunk, and no part of it was held from
      // before.
      if (FHeadHave == 0 && size_t(end - p) >= KLengthSize) {
        FBodyLength = GetU32(p);
        p += KLengthSize;
      } else {
        size_t n = std::min(KLengthSize - FHeadHave, size_t(end - p));
        std::memcpy(FHead + FHeadHave, p, n);
        FHeadHave += n;
        p += n;
        // A length split across chunks, e.g. 3 bytes now, waits in FHead until the next Feed
        // supplies the rest.
        if (FHeadHave < KLengthSize) break;
        FHeadHave = 0;
        FBodyLength = GetU32(FHead);
      }
      // Checked before anything is reserved, so a forged length cannot make the decoder allocate
      // past the limit.
      if (FBodyLength > FMaxMessage) return FFault = EDecode::TooLarge;
      FInBody = true;
    }
    size_t avail = size_t(end - p);
    // The whole body is here and nothing is gathered, so the bytes pass in place without a copy; a
    // zero length also lands here as an empty message.
    if (FBuffer.empty() && avail >= FBodyLength) {
      FInBody = false;
      ASink.OnMessage(p, FBodyLength);
      p += FBodyLength;
      continue;
    }
    // Reserves at most 256 KiB up front; a larger body grows only as its bytes arrive.
    if (FBuffer.empty()) FBuffer.reserve(std::min<size_t>(FBodyLength, 256 * 1024));
    size_t n = std::min(FBodyLength - FBuffer.size(), avail);
    FBuffer.insert(FBuffer.end(), p, p + n);
    p += n;
    if (FBuffer.size() == FBodyLength) {
      FInBody = false;
      ASink.OnMessage(FBuffer.data(), FBuffer.size());
      // Keep a small buffer for the next message; give a large one back.
      if (FBuffer.capacity() > 1024 * 1024) {
        std::vector<uint8_t>().swap(FBuffer);
      } else {
        FBuffer.clear();
      }
    }
  }
  return EDecode::Ok;
}

EDecode TQuicStreamDecoder::Finish() const {
  if (FFault != EDecode::Ok) return FFault;
  // A held partial header or length, or an unfinished body, means the stream ended mid-message; a
  // clean end falls between messages with FHeadHave at 0.
  return (FInBody || FHeadHave > 0) ? EDecode::Truncated : EDecode::Ok;
}

TQuicUniStreamDecoder::TQuicUniStreamDecoder(size_t AMaxMessage) : FMaxMessage(AMaxMessage) {}

EDecode TQuicUniStreamDecoder::Feed(const uint8_t* AData, size_t ALength) {
  if (FFault != EDecode::Ok) return FFault;
  // FBuffer never holds more than the header plus FMaxMessage, so this subtraction cannot wrap; on
  // a fault the memory is given back at once.
  if (ALength > KUnreliableHeaderSize + FMaxMessage - FBuffer.size()) {
    std::vector<uint8_t>().swap(FBuffer);
    return FFault = EDecode::TooLarge;
  }
  // The header is validated once, on the Feed that first completes its 17 bytes.
  bool hadHeader = FBuffer.size() >= KUnreliableHeaderSize;
  FBuffer.insert(FBuffer.end(), AData, AData + ALength);
  if (!hadHeader && FBuffer.size() >= KUnreliableHeaderSize &&
      !ParseUnreliableHeader(FBuffer.data(), FBuffer.size())) {
    std::vector<uint8_t>().swap(FBuffer);
    return FFault = EDecode::BadHeader;
  }
  return EDecode::Ok;
}

EDecode TQuicUniStreamDecoder::Finish(TUnreliableHeader& AHeader, std::vector<uint8_t>& AMessage) {
  if (FFault != EDecode::Ok) return FFault;
  auto header = ParseUnreliableHeader(FBuffer.data(), FBuffer.size());
  // Fewer than 17 bytes by the end counts as truncated; a full header with no bytes after it gives
  // an empty message.
  if (!header) return FFault = EDecode::Truncated;
  AHeader = *header;
  // Strips the header, then moves the rest out; clear() leaves the moved-from vector empty for
  // reuse.
  FBuffer.erase(FBuffer.begin(), FBuffer.begin() + KUnreliableHeaderSize);
  AMessage = std::move(FBuffer);
  FBuffer.clear();
  return EDecode::Ok;
}

}  // namespace kvx::quic
