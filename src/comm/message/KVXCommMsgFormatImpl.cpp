/*
 * Writes and parses the addressed message layout. BuildMsg lays out the header in place in one
 * exact-size buffer, numbering each message from a per-priority counter, then appends the payload.
 * Parsing validates the whole header in ParseHeader before any payload is kept. It then hands the
 * packet to a received message whose payload views the bytes past the header. The static peek
 * functions read only the marker, the sequence number or the source from a raw packet.
 */
#include "comm/message/KVXCommMsgFormatImpl.h"

#include "foundation/containers/KVXBytes.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

using namespace CommMsgLayout;

namespace {

void PutAddress(uint8_t* p, const TKVXCommAddress& a) {
  // Object id first, then site id, each four bytes little-endian.
  PutUInt32LE(p, uint32_t(a.ObjId));
  PutUInt32LE(p + 4, uint32_t(a.SiteId));
}
TKVXCommAddress GetAddress(const uint8_t* p) {
  return MakeCommAddress(int32_t(GetUInt32LE(p + 4)), int32_t(GetUInt32LE(p)));
}
bool IsMarker(uint8_t b) {
  return b == CMarkerHighReliable || b == CMarkerHighUnreliable || b == CMarkerNormalReliable ||
         b == CMarkerNormalUnreliable;
}

// Checks the header of APacket in place and fills ADestinations; returns the payload's offset.
size_t ParseHeader(std::span<const uint8_t> APacket, TKVXCommAddress& ASource,
                   TKVXCommAddressArray& ADestinations) {
  // The marker is checked before the length, so non-comm bytes are reported as a bad header with
  // their digest.
  if (APacket.empty() || !IsMarker(APacket[0]))
    throw EKVXException::CreateFmt("Bad header: %s", CommBytesDigest(APacket));
  // Fifteen bytes reach through the destination count.
  if (APacket.size() < size_t(CDestinationsOffset)) throw EKVXException("not enough data");
  const uint8_t* p = APacket.data();
  ASource = GetAddress(p + CSourceOffset);
  if (!ASource.IsValid())
    throw EKVXException::CreateFmt("Invalid src %s: %s", ASource.ToString(),
                                   CommBytesDigest(APacket));
  const size_t count = GetUInt16LE(p + CCountOffset);
  // The payload must follow the destinations, so more than 8 * N bytes remain.
  const size_t remaining = APacket.size() - size_t(CDestinationsOffset);
  // Example: count 2 needs more than 16 bytes after offset 15, so at least 32 bytes in all. The
  // earlier length check keeps the subtraction from going below zero.
  if (count == 0 || remaining <= CAddressLength * count)
    throw EKVXException::CreateFmt("Bad nb dest %d: %s", int(count), CommBytesDigest(APacket));

  // Cleared only once the fixed header passes; a later invalid destination leaves the ones read
  // before it in the array.
  ADestinations.clear();
  ADestinations.reserve(count);
  const uint8_t* d = p + CDestinationsOffset;
  for (size_t i = 0; i < count; ++i, d += CAddressLength) {
    const TKVXCommAddress dest = GetAddress(d);
    if (!dest.IsValid())
      throw EKVXException::CreateFmt("Invalid dst %s: %s", dest.ToString(),
                                     CommBytesDigest(APacket));
    ADestinations.push_back(dest);
  }
  // Example: one destination puts the payload at 15 + 8 = 23.
  return size_t(CDestinationsOffset) + CAddressLength * count;
}

}  // namespace

void TKVXRemoteGatewayMsgBuilder::BuildMsg(const TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                                           const TKVXCommAddressArray& ATargetAddressList,
                                           TKVXCommMsg& AResult, bool AMsgReliable,
                                           TKVXMsgPriority AMsgPriority) {
  KVX_ASSERT(AMsg, "m");
  const TKVXCommMsg& payload = AMsg->GetMsg();
  KVX_ASSERT(payload.Length() > 0, "l");
  KVX_ASSERT(!ATargetAddressList.empty(), "t");
  KVX_ASSERT(ATargetAddressList.size() <= size_t(CMaxDestinations), "tt");

  const size_t count = ATargetAddressList.size();
  const auto payloadBytes = payload.Bytes();
  const size_t headerLength = size_t(CDestinationsOffset) + CAddressLength * count;
  // Reserved at the exact length; the header is written in place (sized first: a few bytes
  // zero-filled), then the payload is appended, its one copy.
  TKVXBytes out;
  out.reserve(headerLength + payloadBytes.size());
  out.resize(headerLength);
  uint8_t* header = out.data();
  uint32_t sequence;
  if (AMsgPriority == TKVXMsgPriority::mpHigh) {
    header[0] = AMsgReliable ? CMarkerHighReliable : CMarkerHighUnreliable;
    // Plus one, so each priority's numbering starts at 1; the two counters advance independently.
    sequence = FHighPrioritySequenceNumber.fetch_add(1, std::memory_order_relaxed) + 1;
  } else {
    header[0] = AMsgReliable ? CMarkerNormalReliable : CMarkerNormalUnreliable;
    sequence = FNormalPrioritySequenceNumber.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  PutUInt32LE(header + CSequenceOffset, sequence);
  PutAddress(header + CSourceOffset, AMsg->GetSourceAddress());
  // The assertion above bounds the count by 65535, so the 16-bit cast keeps it.
  PutUInt16LE(header + CCountOffset, uint16_t(count));
  uint8_t* d = header + CDestinationsOffset;
  for (const auto& dest : ATargetAddressList) {
    PutAddress(d, dest);
    d += CAddressLength;
  }
  out.insert(out.end(), payloadBytes.begin(), payloadBytes.end());
  AResult.Assign(std::move(out));
}

void ParseCommMsg(TKVXBytes APacket, TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                  TKVXCommAddressArray& ADestinations) {
  TKVXCommAddress source;
  const size_t payloadOffset = ParseHeader(APacket, source, ADestinations);
  // The packet is moved into the message, so its payload views it without another copy.
  AMsg = MakeKVX<TKVXCommReceivedMsg>(source, std::move(APacket), payloadOffset);
}

TKVXCommMsgParser::TKVXCommMsgParser(std::span<const uint8_t> AMsg) {
  // Checked before the copy, so a rejected packet costs no allocation.
  TKVXCommAddress source;
  const size_t payloadOffset = ParseHeader(AMsg, source, FTargetAddressList);
  FReceivedMsg =
      MakeKVX<TKVXCommReceivedMsg>(source, TKVXBytes(AMsg.begin(), AMsg.end()), payloadOffset);
}

TKVXCommMsgParser::TKVXCommMsgParser(TKVXBytes&& AMsg) {
  ParseCommMsg(std::move(AMsg), FReceivedMsg, FTargetAddressList);
}

bool TKVXCommMsgParser::IsCommMsg(std::span<const uint8_t> AMsg, TKVXMsgPriority& AMsgPriority,
                                  bool& AMsgReliable) {
  // Only the marker is read; a truncated packet still passes.
  if (AMsg.empty() || !IsMarker(AMsg[0])) return false;
  const uint8_t m = AMsg[0];
  // 'T' and 'I' are high priority; 'T' and 'f' are reliable.
  AMsgPriority = (m == CMarkerHighReliable || m == CMarkerHighUnreliable)
                     ? TKVXMsgPriority::mpHigh
                     : TKVXMsgPriority::mpNormal;
  AMsgReliable = m == CMarkerHighReliable || m == CMarkerNormalReliable;
  return true;
}

bool TKVXCommMsgParser::IsCommMsg(std::span<const uint8_t> AMsg) {
  return !AMsg.empty() && IsMarker(AMsg[0]);
}

uint32_t TKVXCommMsgParser::ExtractSequenceNumber(std::span<const uint8_t> AMsg) {
  if (!IsCommMsg(AMsg)) return 0;
  // Requires more than 5 bytes before reading the 4-byte sequence number at offset 1.
  if (AMsg.size() <= size_t(CSourceOffset)) throw EKVXException("not enough data");
  return GetUInt32LE(AMsg.data() + CSequenceOffset);
}

TKVXCommAddress TKVXCommMsgParser::ExtractSourceID(std::span<const uint8_t> AMsg) {
  if (!IsCommMsg(AMsg)) return MakeCommAddress(-1, -1);
  // Requires more than 13 bytes before reading the source address at offsets 5 to 12.
  if (AMsg.size() <= size_t(CClearHeaderLength))
    throw EKVXException("not enough data to extract sourceid");
  return GetAddress(AMsg.data() + CSourceOffset);
}

}  // namespace kvx
