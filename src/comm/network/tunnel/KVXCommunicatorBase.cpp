/*
 * Implements the chunk codec. The sender cuts a message into chunks of at most cMaxMsgSize bytes
 * and writes them in turn. When the byte limit would be passed, it writes the end marker instead
 * and leaves the rest pending. The receiver reads one chunk per call and keeps its header and
 * payload progress across calls, so a time-out resumes where it stopped. It builds the message in
 * FIncompleteMsgBuffer until a chunk comes without the more flag.
 */
#include "comm/network/tunnel/KVXCommunicatorBase.h"

#include <algorithm>

#include <fmt/printf.h>

#include "comm/http/KVXIdExceptions.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

void TKVXTCPMessageExchanger::SetLimit(int64_t AValue) {
  // cMinLimit is 32767+2+2 = 32771, and a limit of exactly 32771 is refused too. Any negative
  // other than -1 is also refused, since it is at most cMinLimit.
  if (AValue != -1 && AValue <= cMinLimit)
    throw EKVXProxyLimitTooLow("proxy limit incompatible with protocol");
  FLimit = AValue;
}

int32_t TKVXTCPMessageSender::SendMessage(TKVXBytes AMsg) {
  // Returns before touching FMsgToSend, so a message already pending stays as it was.
  if (AMsg.empty()) return 0;
  const auto length = int32_t(AMsg.size());
  FMsgToSend = std::move(AMsg);
  FMsgToSendIndex = 0;
  FlushMessage();
  // Example, 70000 bytes with no limit: chunks of 32767, 32767 and 4466 go out, and 70000 is
  // returned. If the limit stops the flush before the second chunk, 32767 is returned and the rest
  // waits for SendPendingMessage.
  return HasPendingMessage() ? FMsgToSendIndex : length;
}

void TKVXTCPMessageSender::FlushMessage() {
  KVX_ASSERT(FConnection, "c");
  while (!FMsgToSend.empty()) {
    const int32_t left = int32_t(FMsgToSend.size()) - FMsgToSendIndex;
    KVX_ASSERT(left > 0, "AMsg big enough");
    const int32_t n = std::min(left, cMaxMsgSize);
    // n+4 counts the chunk header plus the 2-byte end marker, so the marker always still fits.
    // Example, limit 40000: the first chunk needs 32771 and is sent, leaving FBytesSent at 32769.
    // The next needs 32769+32767+4 and triggers ConnectionFull.
    if (FLimit != -1 && FBytesSent + n + 4 > FLimit) {
      ConnectionFull(n + 4);
      return;
    }
    // The more flag is set only when bytes remain after this chunk; a remainder of exactly 32767
    // goes out without it.
    const uint16_t header = uint16_t(n | (left > cMaxMsgSize ? cMoreFlag : 0));
    const uint8_t head[2] = {uint8_t(header >> 8), uint8_t(header & 0xFF)};
    // If WriteChunk raises, the index and FBytesSent are unchanged, so the next flush writes the
    // same chunk again.
    FConnection->WriteChunk(
        head, std::span<const uint8_t>(FMsgToSend.data() + FMsgToSendIndex, size_t(n)));
    FBytesSent += n + 2;
    if (left <= cMaxMsgSize) {
      FMsgToSend.clear();
      FMsgToSendIndex = 0;
    } else {
      FMsgToSendIndex += cMaxMsgSize;
    }
  }
}

void TKVXTCPMessageSender::ConnectionFull(int32_t ANecessaryBytes) {
  UtilsLogInfo(this, "%s.FlushMessage hit limit=%d BytesSent=%d NecessaryBytes=%d",
               "TKVXTCPMessageSender", FLimit, FBytesSent, ANecessaryBytes);
  // The counter is reset before the marker is written, so the next connection starts counting from
  // 0. FConnection is read again after each event, so a SetConnection made inside an event changes
  // where the marker goes.
  FBytesSent = 0;
  if (FOnBeforeLimitReachedDisconnect) FOnBeforeLimitReachedDisconnect(FConnection);
  static constexpr uint8_t marker[2] = {0, 0};
  try {
    FConnection->WriteChunk(marker, {});
  } catch (const EIdConnClosedGracefully&) {
    // The peer closed first: the replacement below goes on.
  }
  if (FOnAfterLimitReachedDisconnect) FOnAfterLimitReachedDisconnect(FConnection);
}

TKVXTCPMessageReceiver::TKVXTCPMessageReceiver(IKVXChunkStream* AConnection)
    : TKVXTCPMessageExchanger(AConnection) {}

void TKVXTCPMessageReceiver::ApplyReadTimeOut() {
  // 0 means no limit to the stream, so with time-outs off, reads wait without limit.
  if (FConnection) FConnection->SetReadTimeout(FUseReadTimeout ? FReadTimeOut : 0);
}

void TKVXTCPMessageReceiver::SetReadTimeOut(int32_t AValue) {
  KVX_ASSERT(AValue >= 0, "1");
  FReadTimeOut = AValue;
  ApplyReadTimeOut();
}

void TKVXTCPMessageReceiver::SetUseReadTimeout(bool AValue) {
  FUseReadTimeout = AValue;
  ApplyReadTimeOut();
}

void TKVXTCPMessageReceiver::SetConnection(IKVXChunkStream* AConnection) {
  TKVXTCPMessageExchanger::SetConnection(AConnection);
  ApplyReadTimeOut();
}

void TKVXTCPMessageReceiver::ResetChunk() {
  // The buffer can have grown for this chunk only once its header was whole. Cutting it back to
  // FChunkStart keeps the chunks of the same message read in earlier calls.
  if (FHeaderRead == 2) FIncompleteMsgBuffer.resize(FChunkStart);
  FHeaderRead = 0;
  FPayloadRead = 0;
}

TKVXBytes TKVXTCPMessageReceiver::ReceiveMessage() {
  KVX_ASSERT(FConnection, "c");
  // Applied only when time-outs are on; otherwise the stream keeps its current setting.
  if (FUseReadTimeout) FConnection->SetReadTimeout(FReadTimeOut);
  while (FHeaderRead < 2) {
    // A short read or a time-out raised here leaves FHeaderRead as it is, so the next call reads
    // only the missing byte.
    const size_t n = FConnection->ReadSome(FHeader + FHeaderRead, 2 - FHeaderRead);
    FHeaderRead += n;
    FBytesReceived.fetch_add(int64_t(n));
    // The payload goes after the bytes of earlier chunks of the same message.
    if (FHeaderRead == 2) FChunkStart = FIncompleteMsgBuffer.size();
  }
  const uint16_t header = uint16_t(FHeader[0] << 8 | FHeader[1]);
  // The low 15 bits give the length. Example: header 0x8010 gives length 16 with the more flag
  // set.
  const size_t length = header & cMaxMsgSize;
  // Any header whose low 15 bits are 0 is taken as the end marker, 0x8000 included. Earlier chunks
  // stay buffered, so the message continues on the next connection.
  if (length == 0) {
    FHeaderRead = 0;
    UtilsLogInfo(this, "ReceiveMessage hit limit=%d BytesReceived=%d", FLimit,
                 FBytesReceived.load());
    FLimitReached = true;
    if (FOnLimitReached) FOnLimitReached(FConnection);
    ResetReceivedBytesCounter();
    return {};
  }
  if (FPayloadRead == 0) {
    // Checked once per chunk, before the buffer grows. Example: 16777000 bytes buffered plus a
    // 300-byte chunk makes 16777300, over 16777216, so the message is discarded and the buffer
    // freed.
    if (FChunkStart + length > cMaxMessageSize) {
      const size_t had = FChunkStart;
      FIncompleteMsgBuffer.clear();
      FIncompleteMsgBuffer.shrink_to_fit();
      FHeaderRead = 0;
      throw EKVXTCPMsgTooLong(fmt::sprintf("Chunked message over %d bytes (%d buffered, chunk %d)",
                                           int64_t(cMaxMessageSize), int64_t(had),
                                           int64_t(length)));
    }
    // Grown only on the first pass for this chunk; a call resumed after a payload time-out keeps
    // the bytes already read.
    FIncompleteMsgBuffer.resize(FChunkStart + length);
  }
  while (FPayloadRead < length) {
    const size_t n = FConnection->ReadSome(FIncompleteMsgBuffer.data() + FChunkStart + FPayloadRead,
                                           length - FPayloadRead);
    FPayloadRead += n;
    FBytesReceived.fetch_add(int64_t(n));
  }
  FHeaderRead = 0;
  FPayloadRead = 0;
  FLimitReached = false;
  // A chunk with the more flag returns empty, as the end marker does; LimitReached tells the two
  // apart.
  if (header & cMoreFlag) return {};
  TKVXBytes message;
  // The swap leaves the buffer empty for the next message.
  message.swap(FIncompleteMsgBuffer);
  return message;
}

}  // namespace kvx
