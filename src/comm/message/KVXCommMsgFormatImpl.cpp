#include "comm/message/KVXCommMsgFormatImpl.h"

#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

using namespace CommMsgLayout;

namespace {

void PutUInt16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutUInt32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutAddress(uint8_t* p, const TKVXCommAddress& a) {
  PutUInt32(p, uint32_t(a.ObjId));
  PutUInt32(p + 4, uint32_t(a.SiteId));
}
uint16_t GetUInt16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t GetUInt32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
TKVXCommAddress GetAddress(const uint8_t* p) {
  return MakeCommAddress(int32_t(GetUInt32(p + 4)), int32_t(GetUInt32(p)));
}
TKVXCommAddress ReadAddress(TKVXCommMsgReader& AReader) {
  uint8_t raw[CAddressLength];
  AReader.CopyTo(raw, CAddressLength);
  return GetAddress(raw);
}

bool IsMarker(uint8_t b) {
  return b == CMarkerHighReliable || b == CMarkerHighUnreliable || b == CMarkerNormalReliable ||
         b == CMarkerNormalUnreliable;
}

// The message as 8-bit text for an error. The exception keeps at most 256 characters of at most
// 4 bytes each, so a longer prefix cannot change the text; it spares copying large packets.
std::string MsgText(std::span<const uint8_t> AMsg) {
  return TKVXCommMsg::AsString(AMsg.first(std::min<size_t>(AMsg.size(), 4 * 257)));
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

  const int count = static_cast<int>(ATargetAddressList.size());
  TKVXCommMsgBuilder builder(payload.Length() + CAddressLength * count + CDestinationsOffset);

  uint8_t header[CDestinationsOffset];
  uint32_t sequence;
  if (AMsgPriority == mpHigh) {
    header[0] = AMsgReliable ? CMarkerHighReliable : CMarkerHighUnreliable;
    sequence = FHighPrioritySequenceNumber.fetch_add(1, std::memory_order_relaxed) + 1;
  } else {
    header[0] = AMsgReliable ? CMarkerNormalReliable : CMarkerNormalUnreliable;
    sequence = FNormalPrioritySequenceNumber.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  PutUInt32(header + CSequenceOffset, sequence);
  PutAddress(header + CSourceOffset, AMsg->GetSourceAddress());
  PutUInt16(header + CCountOffset, uint16_t(count));
  builder.AddToMsg(header, CDestinationsOffset);

  for (const auto& dest : ATargetAddressList) {
    uint8_t raw[CAddressLength];
    PutAddress(raw, dest);
    builder.AddToMsg(raw, CAddressLength);
  }
  builder.AddToMsg(payload);
  AResult = builder.ExtractMsg();
}

TKVXCommMsgParser::TKVXCommMsgParser(std::span<const uint8_t> AMsg) {
  if (AMsg.empty() || !IsMarker(AMsg[0]))
    throw EKVXException::CreateFmt("Bad header: %s", MsgText(AMsg));

  TKVXCommMsgReader reader(AMsg);
  reader.Advance(CSourceOffset);  // marker and sequence number
  const TKVXCommAddress source = ReadAddress(reader);
  if (!source.IsValid())
    throw EKVXException::CreateFmt("Invalid src %s: %s", source.ToString(), MsgText(AMsg));

  uint8_t rawCount[2];
  reader.CopyTo(rawCount, 2);
  const int count = GetUInt16(rawCount);
  // The payload must follow the destinations, so more than 8 * N bytes remain.
  if (count <= 0 || reader.Remaining() <= CAddressLength * count)
    throw EKVXException::CreateFmt("Bad nb dest %d: %s", count, MsgText(AMsg));

  FTargetAddressList.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const TKVXCommAddress dest = ReadAddress(reader);
    if (!dest.IsValid())
      throw EKVXException::CreateFmt("Invalid dst %s: %s", dest.ToString(), MsgText(AMsg));
    FTargetAddressList.push_back(dest);
  }

  const auto rest = reader.Rest();
  KVX_ASSERT(!rest.empty(), "no content");
  FReceivedMsg =
      MakeKVX<TKVXCommReceivedMsg>(source, TKVXCommMsg(TKVXBytes(rest.begin(), rest.end())));
}

bool TKVXCommMsgParser::IsCommMsg(std::span<const uint8_t> AMsg, TKVXMsgPriority& AMsgPriority,
                                  bool& AMsgReliable) {
  if (AMsg.empty() || !IsMarker(AMsg[0])) return false;
  const uint8_t m = AMsg[0];
  AMsgPriority = (m == CMarkerHighReliable || m == CMarkerHighUnreliable) ? mpHigh : mpNormal;
  AMsgReliable = m == CMarkerHighReliable || m == CMarkerNormalReliable;
  return true;
}

bool TKVXCommMsgParser::IsCommMsg(std::span<const uint8_t> AMsg) {
  return !AMsg.empty() && IsMarker(AMsg[0]);
}

uint32_t TKVXCommMsgParser::ExtractSequenceNumber(std::span<const uint8_t> AMsg) {
  if (!IsCommMsg(AMsg)) return 0;
  if (AMsg.size() <= size_t(CSourceOffset)) throw EKVXException("not enough data");
  return GetUInt32(AMsg.data() + CSequenceOffset);
}

TKVXCommAddress TKVXCommMsgParser::ExtractSourceID(std::span<const uint8_t> AMsg) {
  if (!IsCommMsg(AMsg)) return MakeCommAddress(-1, -1);
  if (AMsg.size() <= size_t(CClearHeaderLength))
    throw EKVXException("not enough data to extract sourceid");
  return GetAddress(AMsg.data() + CSourceOffset);
}

}  // namespace kvx
