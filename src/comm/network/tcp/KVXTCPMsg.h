#pragma once
// The frame of the TCP layer, both directions:
//   offset 0, 1 byte   MsgType: 'H' (0x48) hello, 'D' (0x44) data, 'B' (0x42) bye
//   offset 1, 4 bytes  'H', 'D': Size, the payload length, int32 little-endian; 'B': "BYE!"
//   offset 5, Size     the payload ('H' and 'D' only)
// A bye is exactly five bytes. Frames of another type are five bytes too (nothing follows).
// Values; any thread.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "foundation/containers/KVXBytes.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

// A frame that cannot be read: its size is negative or too large.
KVX_DECLARE_EXCEPTION(ETCPMsgError, EKVXException);

namespace TCPMsgLayout {
constexpr size_t CHeaderSize = 5;
constexpr uint8_t CHello = 'H';
constexpr uint8_t CData = 'D';
constexpr uint8_t CBye = 'B';
constexpr char CByeText[] = "BYE!";
// A received size above this drops the connection instead of allocating.
constexpr int32_t CMaxPayloadSize = 16 * 1024 * 1024;
}  // namespace TCPMsgLayout

struct TTCPMsg {
  // The header as it travels.
  struct TNetworkData {
    uint8_t MsgType = 0;
    std::array<uint8_t, 4> SizeOrMsg{};  // Size little-endian, or Msg "BYE!"

    int32_t Size() const;
    bool HasPayload() const {
      return MsgType == TCPMsgLayout::CHello || MsgType == TCPMsgLayout::CData;
    }
  };

  TKVXBytes FData;  // the payload
  TNetworkData FNetworkData;

  // APath: the connection query, sent as its UTF-8 bytes.
  static TTCPMsg NewHello(const std::string& APath);
  static TTCPMsg NewData(TKVXBytes AData);
  static TTCPMsg NewBye();

  uint8_t MsgType() const { return FNetworkData.MsgType; }
  // The five header bytes of a frame of AType carrying APayloadSize bytes; ETCPMsgError when
  // the size does not fit the field.
  static std::array<uint8_t, TCPMsgLayout::CHeaderSize> Header(uint8_t AType, size_t APayloadSize);
  std::array<uint8_t, TCPMsgLayout::CHeaderSize> Header() const;
  // Header and payload in one array.
  TKVXBytes Serialize() const;

  // The header of five received bytes; ETCPMsgError for a size below 0 or above the maximum
  // (the text gives the type and size, no payload).
  static TNetworkData ParseHeader(const uint8_t* AHeader);

  static constexpr size_t CReadChunk = 1024 * 1024;

  // Reads one frame through AReadExact(uint8_t* ADest, size_t ACount), which fills exactly
  // ACount bytes or raises.
  template <class ReadExact>
  static TTCPMsg Deserialize(ReadExact&& AReadExact) {
    uint8_t header[TCPMsgLayout::CHeaderSize];
    AReadExact(header, sizeof header);
    TTCPMsg msg;
    msg.FNetworkData = ParseHeader(header);
    if (msg.FNetworkData.HasPayload()) {
      // The array grows with the bytes that really came, so a large size that is never
      // followed by its payload costs no large allocation.
      const size_t size = size_t(msg.FNetworkData.Size());
      while (msg.FData.size() < size) {
        const size_t at = msg.FData.size();
        msg.FData.resize(at + std::min(size - at, CReadChunk));
        AReadExact(msg.FData.data() + at, msg.FData.size() - at);
      }
    }
    return msg;
  }
};

}  // namespace kvx
