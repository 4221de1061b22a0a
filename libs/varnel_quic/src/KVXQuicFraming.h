// The channel framing of varnel_quic (layout in varnel_quic.h): encoders and the decoders of the
// bytes a peer sends. Pure code, no QUIC; any thread, one decoder per stream direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvx::quic {

inline constexpr size_t KChannelHeaderSize = 9;      // channel id, priority
inline constexpr size_t KLengthSize = 4;             // before each message of a reliable channel
inline constexpr size_t KUnreliableHeaderSize = 17;  // channel id, priority, sequence number
inline constexpr size_t KMaxMessageSize = 16u * 1024u * 1024u;

struct TUnreliableHeader {
  int64_t ChannelId = 0;
  uint8_t Priority = 0;
  uint64_t Seq = 0;
};

void PutU32(uint8_t* AOut, uint32_t AValue);
void PutU64(uint8_t* AOut, uint64_t AValue);
uint32_t GetU32(const uint8_t* AIn);
uint64_t GetU64(const uint8_t* AIn);

void PutChannelHeader(uint8_t* AOut, int64_t AChannelId, uint8_t APriority);
void PutUnreliableHeader(uint8_t* AOut, const TUnreliableHeader& AHeader);

// A channel id is 0 .. INT64_MAX, a priority 0 or 1; anything else is a peer's fault.
bool ValidChannel(uint64_t ARawId, uint8_t APriority);
// The header of a datagram or of a unidirectional stream; nullopt when short or invalid.
std::optional<TUnreliableHeader> ParseUnreliableHeader(const uint8_t* AData, size_t ALength);

enum class EDecode { Ok, BadHeader, Refused, TooLarge, Truncated };
const char* DecodeText(EDecode AResult);

// Receives what a reliable stream decoder finds.
class IQuicMessageSink {
 public:
  virtual ~IQuicMessageSink() = default;
  // The opener's header (only on streams the peer opened). Returning false refuses the channel.
  virtual bool OnChannelHeader(int64_t AChannelId, uint8_t APriority) = 0;
  // One whole message; the bytes live until the call returns.
  virtual void OnMessage(const uint8_t* AData, size_t ALength) = 0;
};

// One direction of a reliable channel: [header] then length-prefixed messages. Messages wholly
// inside one Feed are passed on without a copy; others are gathered here.
class TQuicStreamDecoder {
 public:
  explicit TQuicStreamDecoder(bool AExpectHeader, size_t AMaxMessage = KMaxMessageSize);

  // Stops at the first fault; the stream is unusable afterwards.
  EDecode Feed(const uint8_t* AData, size_t ALength, IQuicMessageSink& ASink);
  // At the end of the stream: Truncated when it ended inside a header or a message.
  EDecode Finish() const;
  size_t Gathered() const { return FBuffer.size(); }
  bool HeaderDone() const { return !FExpectHeader; }

 private:
  bool FExpectHeader;
  size_t FMaxMessage;
  uint8_t FHead[KChannelHeaderSize] = {};
  size_t FHeadHave = 0;
  bool FInBody = false;
  size_t FBodyLength = 0;
  std::vector<uint8_t> FBuffer;
  EDecode FFault = EDecode::Ok;
};

// A unidirectional stream carrying one unreliable message: header, bytes, end of stream.
class TQuicUniStreamDecoder {
 public:
  explicit TQuicUniStreamDecoder(size_t AMaxMessage = KMaxMessageSize);

  EDecode Feed(const uint8_t* AData, size_t ALength);
  // At the end of the stream: the header with the message in AMessage, or the fault.
  EDecode Finish(TUnreliableHeader& AHeader, std::vector<uint8_t>& AMessage);
  size_t Gathered() const { return FBuffer.size(); }

 private:
  size_t FMaxMessage;
  std::vector<uint8_t> FBuffer;  // header and bytes
  EDecode FFault = EDecode::Ok;
};

}  // namespace kvx::quic
