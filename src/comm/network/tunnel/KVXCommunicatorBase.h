#pragma once
// Messages cut into chunks on a byte stream (the bodies of the HTTP/1.x tunnel): a 16-bit
// big-endian header (bit 15: more chunks follow; bits 0-14: payload length, at most 32767), then
// the payload. A header of 0 ends the connection: the sender writes it when the connection's
// byte limit would be passed and goes on with the rest of the message on the next connection.
// A sender is used by one thread at a time, a receiver by another; the received-byte count may
// be read and reset from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "foundation/containers/KVXBytes.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

KVX_DECLARE_EXCEPTION(EKVXTCPMsgTooLong, EKVXException);
KVX_DECLARE_EXCEPTION(EKVXProxyLimitTooLow, EKVXException);

// The stream connection under a codec (not owned by it).
class IKVXChunkStream {
 public:
  virtual ~IKVXChunkStream() = default;
  // Header and payload in one socket write; raises when the write failed.
  virtual void WriteChunk(std::span<const uint8_t> AHeader, std::span<const uint8_t> APayload) = 0;
  // 1..ASize bytes; raises EIdReadTimeout after the read time-out without data, the
  // connection's error when it is gone.
  virtual size_t ReadSome(uint8_t* ABuffer, size_t ASize) = 0;
  // Milliseconds; 0 waits without limit.
  virtual void SetReadTimeout(int AMilliseconds) = 0;
};

using TKVXChunkStreamEvent = std::function<void(IKVXChunkStream* AConnection)>;

class TKVXTCPMessageExchanger {
 public:
  static constexpr int32_t cMaxMsgSize = 32767;
  static constexpr uint16_t cMoreFlag = 0x8000;
  // The largest chunk with its header, plus the end marker.
  static constexpr int64_t cMinLimit = cMaxMsgSize + 2 + 2;

  explicit TKVXTCPMessageExchanger(IKVXChunkStream* AConnection) : FConnection(AConnection) {}
  virtual ~TKVXTCPMessageExchanger() = default;

  IKVXChunkStream* GetConnection() const { return FConnection; }
  virtual void SetConnection(IKVXChunkStream* AConnection) { FConnection = AConnection; }
  int64_t GetLimit() const { return FLimit; }
  // -1 (no limit) or more than cMinLimit, else EKVXProxyLimitTooLow.
  void SetLimit(int64_t AValue);

 protected:
  IKVXChunkStream* FConnection;
  int64_t FLimit = -1;
};

class TKVXTCPMessageSender : public TKVXTCPMessageExchanger {
 public:
  using TKVXTCPMessageExchanger::TKVXTCPMessageExchanger;

  // 0 for an empty message; the length of AMsg when it went out whole, else the offset reached
  // (the rest stays pending). A failed write raises and keeps the message at its offset.
  int32_t SendMessage(TKVXBytes AMsg);
  bool HasPendingMessage() const { return !FMsgToSend.empty(); }
  void SendPendingMessage() { FlushMessage(); }
  int64_t GetBytesSent() const { return FBytesSent; }

  // Around the end marker written when the connection is full.
  TKVXChunkStreamEvent FOnBeforeLimitReachedDisconnect;
  TKVXChunkStreamEvent FOnAfterLimitReachedDisconnect;

 private:
  void FlushMessage();
  void ConnectionFull(int32_t ANecessaryBytes);

  TKVXBytes FMsgToSend;
  int32_t FMsgToSendIndex = 0;
  int64_t FBytesSent = 0;
};

class TKVXTCPMessageReceiver : public TKVXTCPMessageExchanger {
 public:
  static constexpr int32_t cDefaultReadTimeOut = 10000;
  // A message growing past this drops the connection (the message is lost).
  static constexpr size_t cMaxMessageSize = 16 * 1024 * 1024;

  explicit TKVXTCPMessageReceiver(IKVXChunkStream* AConnection);

  // Reads one chunk: the message it completes, else empty (more chunks to come, or the end
  // marker). A read that times out or fails raises; a chunk cut by a time-out goes on with
  // the next call. EKVXTCPMsgTooLong past cMaxMessageSize.
  TKVXBytes ReceiveMessage();
  // The last chunk read was the end marker.
  bool LimitReached() const { return FLimitReached; }
  int64_t GetBytesReceived() const { return FBytesReceived.load(); }
  void ResetReceivedBytesCounter() { FBytesReceived.store(0); }
  void SetReadTimeOut(int32_t AValue);
  void SetUseReadTimeout(bool AValue);
  void SetConnection(IKVXChunkStream* AConnection) override;
  // Forgets a chunk cut short (after its connection was dropped).
  void ResetChunk();

  TKVXChunkStreamEvent FOnLimitReached;

 private:
  void ApplyReadTimeOut();

  TKVXBytes FIncompleteMsgBuffer;
  int32_t FReadTimeOut = cDefaultReadTimeOut;
  bool FUseReadTimeout = false;
  std::atomic<int64_t> FBytesReceived{0};
  bool FLimitReached = false;
  // The chunk being read.
  uint8_t FHeader[2] = {0, 0};
  size_t FHeaderRead = 0;
  size_t FChunkStart = 0;  // of its payload in FIncompleteMsgBuffer
  size_t FPayloadRead = 0;
};

}  // namespace kvx
