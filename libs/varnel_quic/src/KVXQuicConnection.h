// The engine of one client connection: the ngtcp2 connection, its streams and datagrams, the
// socket and the event loop (epoll over the socket, a timerfd set from the engine's expiry and
// the front's eventfd). Built by nc_connect, then used by the loop thread only.
#pragma once

#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "KVXQuicClient.h"
#include "KVXQuicFraming.h"
#include "KVXQuicSendBuffer.h"
#include "KVXQuicSocket.h"
#include "KVXQuicTls.h"

namespace kvx::quic {

// Application error codes on the wire.
inline constexpr uint64_t KAppNoError = 0;
inline constexpr uint64_t KAppProtocolError = 0x101;    // a stream broke the framing
inline constexpr uint64_t KAppChannelInUse = 0x102;     // the peer opened an id we hold
inline constexpr uint64_t KAppMessageTooLarge = 0x103;  // a message over the size limit
inline constexpr uint64_t KAppReceiveLimit = 0x104;     // too many bytes of partial messages

// Gathered bytes of unfinished messages over all streams beyond which the connection closes.
inline constexpr size_t KReceiveBudget = 64 * 1024 * 1024;

class TQuicConnection : private IQuicCertificateJudge {
 public:
  TQuicConnection(TQuicClient& AFront, const TQuicTimeouts& ATimeouts);
  ~TQuicConnection();

  int Open(const char* AHost, const char* APort, std::string& AError);
  // Runs until the connection is over, then makes the last callback.
  void Run();

 private:
  struct TStream {
    int64_t StreamId = -1;
    int64_t ChannelId = -1;
    uint64_t Serial = 0;  // 0: not a channel (yet), or an unreliable stream
    uint8_t Priority = 0;
    bool Uni = false;
    bool Unreliable = false;  // an oversized unreliable message of ours
    bool CloseRequested = false;
    bool FinSent = false;
    bool InReady = false;
    bool Blocked = false;
    bool Broken = false;  // framing fault: ignore what else arrives
    uint64_t RecvSeq = 0;
    TQuicSendBuffer Send;
    std::unique_ptr<TQuicStreamDecoder> Decoder;
    std::unique_ptr<TQuicUniStreamDecoder> UniDecoder;
  };
  class TSink;

  // Lifecycle and I/O (KVXQuicConnection.cpp).
  bool JudgeChain(const TCertView* AChain, unsigned ACount) override;
  ngtcp2_tstamp Expiry();
  void ArmTimer();
  void ReadPackets();
  void OnReadError(int ARv);
  void OnExpiry();
  void Round();
  void Flush();
  bool SendBatch(const uint8_t* AData, size_t ALength, size_t ASegment);
  void RetryPendingTx();
  void SetWritable(bool AWanted);
  void OnSocketError(int AErrno);
  void CloseWith(const ngtcp2_connection_close_error& AError);
  void CloseWithApp(uint64_t ACode);
  void End(int32_t ACode, std::string AText);
  void PeerClosed();
  void PublishStats();

  // Streams and datagrams (KVXQuicStreams.cpp).
  void ApplyCommands();
  void RouteUnreliable(std::vector<uint8_t>&& AMessage, uint8_t APriority);
  void RouteHeldDatagrams();
  size_t DatagramLimit();
  void OpenStreams();
  void MakeReady(TStream* AStream);
  static bool IsReady(const TStream* AStream);
  void UnblockStreams();
  void ShutdownLater();
  ngtcp2_ssize WritePacket(uint8_t* ADest, size_t ADestLength, ngtcp2_tstamp ATs);
  TStream* NextStream(int APriority);
  void Deliver(int64_t AChannelId, uint64_t ASeq, const uint8_t* AData, size_t ALength);
  int OnStreamData(uint32_t AFlags, int64_t AStreamId, const uint8_t* AData, size_t ALength,
                   TStream* AStream);
  void OnStreamFault(TStream* AStream, EDecode AFault);
  void OnPeerFinished(TStream* AStream);
  void OnStreamOpen(int64_t AStreamId);
  void OnStreamClose(int64_t AStreamId, TStream* AStream);
  void OnDatagram(const uint8_t* AData, size_t ALength);
  void ReleaseStream(TStream* AStream);

  static ngtcp2_callbacks Callbacks();

  TQuicClient& FFront;
  TQuicTimeouts FTimeouts;
  TQuicSocket FSocket;
  TQuicTlsClient FTls;
  ngtcp2_conn* FConn = nullptr;
  ngtcp2_path FPath{};
  ngtcp2_cid FCid{};
  int FEpoll = -1;
  int FTimer = -1;
  ngtcp2_tstamp FArmed = 0;
  bool FWantWritable = false;
  bool FWriteMore = false;
  std::vector<uint8_t> FTxBuffer;
  std::vector<uint8_t> FTxPending;  // packets the socket did not take yet
  size_t FTxPendingSegment = 0;

  bool FDone = false;
  bool FHandshakeDone = false;
  bool FConnectedReported = false;
  bool FRoutedHeld = false;
  int32_t FFailCode = NC_FAIL_NETWORK;
  std::string FFailText = "network error";
  ngtcp2_tstamp FNextStats = 0;
  uint64_t FMessageNumber = 0;
  nc_stats FStats{};

  std::unordered_map<int64_t, std::unique_ptr<TStream>> FStreams;  // by QUIC stream id
  std::deque<std::unique_ptr<TStream>> FUnopenedBidi;
  std::deque<std::unique_ptr<TStream>> FUnopenedUni;
  std::unordered_map<uint64_t, TStream*> FBySerial;
  std::deque<TStream*> FReady[2];  // by priority; stale entries are skipped
  std::vector<TStream*> FBlocked;  // flow control: tried again after the next read
  std::vector<std::pair<int64_t, uint64_t>> FResets;  // streams to reset after the read
  std::deque<std::vector<uint8_t>> FDatagrams[2];     // by priority
  bool FDatagramSkip = false;  // the current packet had no room for the next datagram
  unsigned FDatagramMisses = 0;
  size_t FGathered = 0;
  uint64_t FReleasedReliable = 0;
  uint64_t FReleasedUnreliable = 0;
  std::vector<TQuicCommand> FCommands;
  bool FPendingClose = false;
  uint64_t FPendingCloseCode = 0;
};

}  // namespace kvx::quic
