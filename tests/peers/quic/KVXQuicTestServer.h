#pragma once
// A QUIC server on 127.0.0.1 (free port) for the varnel_quic tests and benchmark, on ngtcp2 and
// GnuTLS, with ALPN "kvx-comm/1". It reads the channel wire format on its own terms (not with
// the library's decoders): a client-opened bidirectional stream starts with the channel id (8
// bytes) and priority (1 byte), then carries 4-byte length-prefixed messages; a datagram or a
// unidirectional stream carries channel id, priority and sequence number (17 bytes) before the
// message. Everything it sees becomes an event.
// Behaviours: Echo (every message back on its channel, datagrams back as datagrams, FIN answered
// by FIN), Sink (count only), Refuse (CONNECTION_CLOSE to every Initial), BlackHole (drop
// every datagram), Relay (keep and record every message, answer nothing: the owner passes the
// messages on and answers with Send). Thread-safe: the server runs on a thread of its own; calls
// queue work for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvx::test {

enum class EQuicServerMode { Echo, Sink, Refuse, BlackHole, Relay };

struct TQuicServerEvent {
  enum class EKind { Connected, Opened, Message, Fin, Datagram, UniMessage, Closed };
  EKind Kind;
  int64_t Channel = -1;
  int Priority = 0;
  uint64_t Seq = 0;  // datagrams and unidirectional messages
  std::string Bytes;
  const char* KindName() const;
};

struct TQuicServerCounters {
  uint64_t MessageBytes = 0;  // payload of reliable messages
  uint64_t Messages = 0;
  uint64_t Datagrams = 0;  // unreliable messages, datagrams and unidirectional streams
  uint64_t DatagramBytes = 0;
};

class TKVXQuicTestServer {
 public:
  // AChain: the certificate chain file (PEM), AKey its key.
  TKVXQuicTestServer(const std::string& AChain, const std::string& AKey,
                     EQuicServerMode AMode = EQuicServerMode::Echo);
  ~TKVXQuicTestServer();
  uint16_t Port() const;

  // Every event is also handed to AObserver on the server thread (set before traffic).
  void SetObserver(std::function<void(const TQuicServerEvent&)> AObserver);
  // Opens a channel to every connected client and sends AMessages on it; AFin ends it after.
  void OpenChannel(int64_t AChannel, int APriority, std::vector<std::string> AMessages, bool AFin);
  // Sends AMessage to every client on the server's own stream of channel AChannel, opened by the
  // first call and kept open, so messages of one channel arrive in calling order.
  void Send(int64_t AChannel, int APriority, std::string AMessage);
  // Sends every client one datagram of channel AChannel with sequence number ASeq (gaps allowed).
  void SendDatagram(int64_t AChannel, int APriority, uint64_t ASeq, std::string ABytes);
  // Opens a stream to every client carrying exactly ABytes (framing faults included).
  void OpenRawStream(std::string ABytes);
  // Closes every connection with this application error code.
  void CloseConnections(uint64_t AErrorCode);

  std::vector<TQuicServerEvent> Events() const;
  // Waits until an event satisfies APredicate; false after ATimeoutMs.
  bool WaitFor(const std::function<bool(const TQuicServerEvent&)>& APredicate,
               int ATimeoutMs = 10000) const;
  TQuicServerCounters Counters() const;
  // Waits until the counters satisfy APredicate.
  bool WaitCounters(const std::function<bool(const TQuicServerCounters&)>& APredicate,
                    int ATimeoutMs = 10000) const;

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace kvx::test
