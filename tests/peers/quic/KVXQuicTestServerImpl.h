/*
 * Declares the server's internal object, which owns the UDP socket, epoll set, timer and wake
 * descriptors, the live connections and the event log. TConn ties one ngtcp2 connection and its
 * GnuTLS session to a peer address and to its streams. Each TStream is owned by the TConn's
 * Streams map and is also registered with ngtcp2 as stream user data, so the callbacks reach it
 * directly. ByCid maps every connection id a TConn issued to that TConn, and the TConn lists those
 * ids in Keys.
 */
#pragma once
// The QUIC test server's inside, shared by its two source files: one thread runs Loop over the
// socket, a timerfd and an eventfd; every other call posts a task to it.

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include "KVXQuicTestServer.h"

namespace kvx::test {

// Helpers of the two server files.

inline constexpr char KPriority[] = "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3";
inline constexpr char KAlpn[] = "kvx-comm/1";
inline constexpr size_t KCidLength = 18;
// Size of the buffer Write builds each outgoing packet in, so no packet this server sends is
// larger than this.
inline constexpr size_t KPacket = 1452;

// ngtcp2 timestamps are in nanoseconds. The monotonic clock keeps them from going backwards when
// the wall clock is set. For example, 2 s plus 5 ns gives 2000000005.
inline ngtcp2_tstamp Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ngtcp2_tstamp(ts.tv_sec) * NGTCP2_SECONDS + ngtcp2_tstamp(ts.tv_nsec);
}

// Big-endian numbers of the wire, written out byte by byte.
inline uint64_t Number(const std::string& ABytes, size_t AAt, int ACount) {
  // Reads ACount bytes starting at AAt, most significant first, so bytes 01 02 with ACount 2 give
  // 258. The caller must ensure AAt + ACount is within ABytes.
  uint64_t value = 0;
  for (int i = 0; i < ACount; ++i) value = (value << 8) | uint8_t(ABytes[AAt + i]);
  return value;
}

inline void AddNumber(std::string& ABytes, uint64_t AValue, int ACount) {
  // Appends the low ACount bytes of AValue, highest first, and drops any higher bits. A 4-byte
  // length of 258 becomes 00 00 01 02.
  for (int i = ACount - 1; i >= 0; --i) ABytes.push_back(char((AValue >> (8 * i)) & 0xff));
}

inline TQuicServerEvent Event(TQuicServerEvent::EKind AKind, int64_t AChannel = -1,
                              int APriority = 0, uint64_t ASeq = 0, std::string ABytes = {}) {
  return TQuicServerEvent{AKind, AChannel, APriority, ASeq, std::move(ABytes)};
}

// Raw connection-id bytes as a string, the key type of ByCid.
inline std::string Key(const uint8_t* AData, size_t ALength) {
  return std::string(reinterpret_cast<const char*>(AData), ALength);
}

class TKVXQuicTestServer::TImpl {
 public:
  TImpl(const std::string& AChain, const std::string& AKey, EQuicServerMode AMode);
  ~TImpl();

  struct TStream {
    int64_t Id = -1;
    bool Uni = false;
    std::string In;  // a header or length being gathered; a unidirectional stream's bytes
    bool HaveHeader = false;
    // True once the 4-byte length has been read; BodyLeft bytes of that body are still to come.
    bool InBody = false;
    uint64_t BodyLength = 0;
    uint64_t BodyLeft = 0;
    std::string Body;
    int64_t Channel = -1;
    int Priority = 0;
    std::deque<std::string> Out;  // kept until acknowledged
    // Sent is the stream offset up to which bytes have been handed to ngtcp2, End the offset after
    // the last queued byte.
    uint64_t OutBase = 0;         // stream offset of Out.front()
    uint64_t Sent = 0;
    uint64_t End = 0;
    bool FinWanted = false;
    bool FinSent = false;
    // Set when flow control refused more data; cleared by the extend_max_stream_data callback.
    bool Blocked = false;
  };

  struct TConn {
    TImpl* Server = nullptr;
    ngtcp2_conn* Conn = nullptr;
    gnutls_session_t Tls = nullptr;
    ngtcp2_crypto_conn_ref Ref{};
    sockaddr_storage Remote{};
    socklen_t RemoteLength = 0;
    ngtcp2_path Path{};
    std::map<int64_t, std::unique_ptr<TStream>> Streams;
    // Received datagrams waiting to be echoed; Write sends them ahead of stream data.
    std::deque<std::string> Datagrams;
    // Whole unidirectional streams, header included, that Write sends back, each on a new
    // unidirectional stream.
    std::vector<std::string> UniEchoes;
    std::vector<std::string> Keys;
    bool Handshaken = false;
    bool Gone = false;
    ~TConn() {
      if (Conn) ngtcp2_conn_del(Conn);
      if (Tls) gnutls_deinit(Tls);
    }
  };

  uint16_t Port = 0;
  std::function<void(const TQuicServerEvent&)> Observer;
  mutable std::mutex EventLock;
  mutable std::condition_variable EventAdded;
  std::vector<TQuicServerEvent> EventList;
  TQuicServerCounters Totals;
  bool Changed = false;  // waiters are woken once per round, not per event

  void Post(std::function<void()> ATask);
  void Record(TQuicServerEvent AEvent);
  // A message or datagram: counted, and recorded unless the server is a sink.
  void Count(TQuicServerEvent::EKind AKind, int64_t AChannel, int APriority, uint64_t ASeq,
             const char* AData, size_t ALength);
  void Loop();
  void Receive();
  void Dispatch(const uint8_t* AData, size_t ALength, const sockaddr_storage& AFrom,
                socklen_t AFromLength);
  TConn* Accept(const uint8_t* AData, size_t ALength, const sockaddr_storage& AFrom,
                socklen_t AFromLength);
  void Write(TConn& AConn);
  bool SendTo(TConn& AConn, const uint8_t* AData, size_t ALength);
  void Drop(TConn& AConn, const char* AWhy);
  void CloseConn(TConn& AConn, const ngtcp2_connection_close_error& AError);
  void OnStreamData(TConn& AConn, TStream& AStream, const uint8_t* AData, size_t ALength,
                    bool AFin);
  void QueueMessage(TStream& AStream, const std::string& AMessage);
  TStream* OpenStream(TConn& AConn, std::string AFirst);
  static ngtcp2_callbacks Callbacks();

  EQuicServerMode Mode;
  gnutls_certificate_credentials_t Credentials = nullptr;
  int Fd = -1;
  int Epoll = -1;
  int Timer = -1;
  int WakeFd = -1;
  ngtcp2_tstamp Armed = 0;
  sockaddr_storage Local{};
  socklen_t LocalLength = sizeof(sockaddr_in);
  std::mutex TaskLock;
  std::vector<std::function<void()>> Tasks;
  bool Stop = false;
  // Raw pointers into Conns, looked up by the destination connection id of each incoming packet.
  std::unordered_map<std::string, TConn*> ByCid;
  std::vector<std::unique_ptr<TConn>> Conns;
  std::thread Thread;
};

}  // namespace kvx::test
