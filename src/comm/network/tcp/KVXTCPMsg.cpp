/*
 * Builds and reads the frames of the TCP layer. The factories set the type, and Header writes the
 * payload length into the four size bytes in little-endian order, refusing lengths above
 * INT32_MAX. A bye puts "BYE!" in those bytes instead. Serialize joins header and payload, and
 * ParseHeader checks a received size before Deserialize reads the payload.
 */
#include "comm/network/tcp/KVXTCPMsg.h"

#include <cstdint>
#include <cstring>

namespace kvx {

int32_t TTCPMsg::TNetworkData::Size() const {
  // For example, bytes 10 00 00 00 give 16, and FF FF FF FF give -1, which ParseHeader refuses.
  const uint32_t u = uint32_t(SizeOrMsg[0]) | uint32_t(SizeOrMsg[1]) << 8 |
                     uint32_t(SizeOrMsg[2]) << 16 | uint32_t(SizeOrMsg[3]) << 24;
  return int32_t(u);
}

namespace {

TTCPMsg::TNetworkData NetworkData(uint8_t AType, size_t APayloadSize) {
  const auto header = TTCPMsg::Header(AType, APayloadSize);
  TTCPMsg::TNetworkData data;
  data.MsgType = AType;
  // The size bytes come from Header, so the same limit applies to hello and data frames.
  std::memcpy(data.SizeOrMsg.data(), header.data() + 1, 4);
  return data;
}

}  // namespace

TTCPMsg TTCPMsg::NewHello(const std::string& APath) {
  TTCPMsg msg;
  msg.FData.assign(APath.begin(), APath.end());
  msg.FNetworkData = NetworkData(TCPMsgLayout::CHello, msg.FData.size());
  return msg;
}

TTCPMsg TTCPMsg::NewData(TKVXBytes AData) {
  TTCPMsg msg;
  msg.FData = std::move(AData);
  msg.FNetworkData = NetworkData(TCPMsgLayout::CData, msg.FData.size());
  return msg;
}

TTCPMsg TTCPMsg::NewBye() {
  TTCPMsg msg;
  msg.FNetworkData.MsgType = TCPMsgLayout::CBye;
  // Only the four text bytes are copied, without the terminating zero, and a bye carries no
  // payload.
  std::memcpy(msg.FNetworkData.SizeOrMsg.data(), TCPMsgLayout::CByeText, 4);
  return msg;
}

std::array<uint8_t, TCPMsgLayout::CHeaderSize> TTCPMsg::Header(uint8_t AType, size_t APayloadSize) {
  // For example, 2147483648 bytes are refused, because they would read back as a negative size.
  if (APayloadSize > size_t(INT32_MAX))
    throw ETCPMsgError(EKVXException::CreateFmt(
        "TCP frame of type %02X refused: %u bytes do not fit its size", int(AType), APayloadSize));
  const auto size = uint32_t(APayloadSize);
  // For example, 300 gives 2C 01 00 00.
  return {AType, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
}

std::array<uint8_t, TCPMsgLayout::CHeaderSize> TTCPMsg::Header() const {
  return {FNetworkData.MsgType, FNetworkData.SizeOrMsg[0], FNetworkData.SizeOrMsg[1],
          FNetworkData.SizeOrMsg[2], FNetworkData.SizeOrMsg[3]};
}

TKVXBytes TTCPMsg::Serialize() const {
  const auto header = Header();
  // Frames other than hello and data are sent as the header alone, even when FData holds bytes.
  const size_t payload = FNetworkData.HasPayload() ? FData.size() : 0;
  TKVXBytes frame(header.size() + payload);
  std::memcpy(frame.data(), header.data(), header.size());
  if (payload) std::memcpy(frame.data() + header.size(), FData.data(), payload);
  return frame;
}

TTCPMsg::TNetworkData TTCPMsg::ParseHeader(const uint8_t* AHeader) {
  TNetworkData data;
  data.MsgType = AHeader[0];
  std::memcpy(data.SizeOrMsg.data(), AHeader + 1, 4);
  if (data.HasPayload()) {
    const int32_t size = data.Size();
    // This refuses sizes above 16 MiB before any allocation.
    if (size < 0 || size > TCPMsgLayout::CMaxPayloadSize)
      throw ETCPMsgError(
          EKVXException::CreateFmt("TCP frame of type %02X refused: size %d outside 0..%d",
                                   int(data.MsgType), size, TCPMsgLayout::CMaxPayloadSize));
  }
  return data;
}

}  // namespace kvx
