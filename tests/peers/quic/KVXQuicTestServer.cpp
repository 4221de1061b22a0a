#include "KVXQuicTestServer.h"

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

namespace kvx::test {

namespace {

constexpr char KPriority[] = "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3";
constexpr char KAlpn[] = "kvx-comm/1";
constexpr size_t KCidLength = 18;
constexpr size_t KPacket = 1452;

ngtcp2_tstamp Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ngtcp2_tstamp(ts.tv_sec) * NGTCP2_SECONDS + ngtcp2_tstamp(ts.tv_nsec);
}

// Big-endian numbers of the wire, written out byte by byte.
uint64_t Number(const std::string& ABytes, size_t AAt, int ACount) {
  uint64_t value = 0;
  for (int i = 0; i < ACount; ++i) value = (value << 8) | uint8_t(ABytes[AAt + i]);
  return value;
}

void AddNumber(std::string& ABytes, uint64_t AValue, int ACount) {
  for (int i = ACount - 1; i >= 0; --i) ABytes.push_back(char((AValue >> (8 * i)) & 0xff));
}

TQuicServerEvent Event(TQuicServerEvent::EKind AKind, int64_t AChannel = -1, int APriority = 0,
                       uint64_t ASeq = 0, std::string ABytes = {}) {
  return TQuicServerEvent{AKind, AChannel, APriority, ASeq, std::move(ABytes)};
}

std::string Key(const uint8_t* AData, size_t ALength) {
  return std::string(reinterpret_cast<const char*>(AData), ALength);
}

}  // namespace

const char* TQuicServerEvent::KindName() const {
  static const char* const names[] = {"CONNECTED", "OPENED", "MESSAGE", "FIN",
                                      "DATAGRAM",  "UNI",    "CLOSED"};
  return names[Kind];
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
    bool InBody = false;
    uint64_t BodyLength = 0;
    uint64_t BodyLeft = 0;
    std::string Body;
    int64_t Channel = -1;
    int Priority = 0;
    std::deque<std::string> Out;  // kept until acknowledged
    uint64_t OutBase = 0;         // stream offset of Out.front()
    uint64_t Sent = 0;
    uint64_t End = 0;
    bool FinWanted = false;
    bool FinSent = false;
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
    std::deque<std::string> Datagrams;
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
  std::unordered_map<std::string, TConn*> ByCid;
  std::vector<std::unique_ptr<TConn>> Conns;
  std::thread Thread;
};

TKVXQuicTestServer::TImpl::TImpl(const std::string& AChain, const std::string& AKey,
                                 EQuicServerMode AMode)
    : Mode(AMode) {
  if (gnutls_certificate_allocate_credentials(&Credentials) != 0 ||
      gnutls_certificate_set_x509_key_file(Credentials, AChain.c_str(), AKey.c_str(),
                                           GNUTLS_X509_FMT_PEM) != 0) {
    throw std::runtime_error("QUIC test server: cannot load " + AChain);
  }
  Fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  auto* local = reinterpret_cast<sockaddr_in*>(&Local);
  local->sin_family = AF_INET;
  local->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = 4 * 1024 * 1024;
  setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(Fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&Local), LocalLength) != 0 ||
      getsockname(Fd, reinterpret_cast<sockaddr*>(&Local), &LocalLength) != 0) {
    throw std::runtime_error("QUIC test server: cannot bind 127.0.0.1");
  }
  Port = ntohs(local->sin_port);
  Epoll = epoll_create1(EPOLL_CLOEXEC);
  Timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  for (int fd : {Fd, Timer, WakeFd}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(Epoll, EPOLL_CTL_ADD, fd, &ev);
  }
  Thread = std::thread([this] { Loop(); });
}

TKVXQuicTestServer::TImpl::~TImpl() {
  Post([this] { Stop = true; });
  Thread.join();
  Conns.clear();
  for (int fd : {Fd, Epoll, Timer, WakeFd}) close(fd);
  gnutls_certificate_free_credentials(Credentials);
}

void TKVXQuicTestServer::TImpl::Post(std::function<void()> ATask) {
  {
    std::lock_guard lock(TaskLock);
    Tasks.push_back(std::move(ATask));
  }
  uint64_t one = 1;
  (void)!write(WakeFd, &one, sizeof one);
}

void TKVXQuicTestServer::TImpl::Record(TQuicServerEvent AEvent) {
  if (Observer) Observer(AEvent);
  std::lock_guard lock(EventLock);
  EventList.push_back(std::move(AEvent));
  Changed = true;
}

void TKVXQuicTestServer::TImpl::Count(TQuicServerEvent::EKind AKind, int64_t AChannel,
                                      int APriority, uint64_t ASeq, const char* AData,
                                      size_t ALength) {
  // The sink keeps counts only, so that a benchmark neither copies nor fills the memory.
  if (Mode != EQuicServerMode::Sink) {
    Record(Event(AKind, AChannel, APriority, ASeq, std::string(AData, ALength)));
  }
  std::lock_guard lock(EventLock);
  if (AKind == TQuicServerEvent::Message) {
    Totals.MessageBytes += ALength;
    ++Totals.Messages;
  } else {
    Totals.DatagramBytes += ALength;
    ++Totals.Datagrams;
  }
  Changed = true;
}

void TKVXQuicTestServer::TImpl::Loop() {
  epoll_event events[8];
  while (!Stop) {
    ngtcp2_tstamp expiry = UINT64_MAX;
    for (auto& conn : Conns) expiry = std::min(expiry, ngtcp2_conn_get_expiry(conn->Conn));
    // On a millisecond grid, set again only for an earlier point: a timer costs.
    if (expiry != UINT64_MAX) expiry = (expiry / NGTCP2_MILLISECONDS + 1) * NGTCP2_MILLISECONDS;
    if (Armed == 0 || expiry < Armed) {
      Armed = expiry;
      itimerspec spec{};
      if (expiry != UINT64_MAX) {
        spec.it_value.tv_sec = time_t(expiry / NGTCP2_SECONDS);
        spec.it_value.tv_nsec = long(expiry % NGTCP2_SECONDS);
      }
      timerfd_settime(Timer, TFD_TIMER_ABSTIME, &spec, nullptr);
    }
    int n = epoll_wait(Epoll, events, 8, -1);
    for (int i = 0; i < n; ++i) {
      uint64_t count;
      if (events[i].data.fd == Fd) {
        Receive();
      } else if (events[i].data.fd == Timer) {
        (void)!read(Timer, &count, sizeof count);
        Armed = 0;
        ngtcp2_tstamp now = Now();
        for (auto& conn : Conns) {
          if (conn->Gone || ngtcp2_conn_get_expiry(conn->Conn) > now) continue;
          if (ngtcp2_conn_handle_expiry(conn->Conn, now) != 0) Drop(*conn, "timeout");
        }
      } else {
        (void)!read(WakeFd, &count, sizeof count);
        std::vector<std::function<void()>> tasks;
        {
          std::lock_guard lock(TaskLock);
          tasks.swap(Tasks);
        }
        for (auto& task : tasks) task();
      }
    }
    for (auto& conn : Conns) {
      if (!conn->Gone) Write(*conn);
    }
    for (auto& conn : Conns) {
      if (!conn->Gone) continue;
      for (auto& key : conn->Keys) ByCid.erase(key);
    }
    std::erase_if(Conns, [](auto& AConn) { return AConn->Gone; });
    std::lock_guard lock(EventLock);
    if (Changed) EventAdded.notify_all();
    Changed = false;
  }
}

void TKVXQuicTestServer::TImpl::Receive() {
  constexpr int KBatch = 64;
  static thread_local std::vector<uint8_t> buffers(KBatch * 2048);
  sockaddr_storage from[KBatch];
  mmsghdr msgs[KBatch];
  iovec iovs[KBatch];
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < KBatch; ++i) {
      iovs[i] = {buffers.data() + i * 2048, 2048};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_iov = &iovs[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
      msgs[i].msg_hdr.msg_name = &from[i];
      msgs[i].msg_hdr.msg_namelen = sizeof from[i];
    }
    int n = recvmmsg(Fd, msgs, KBatch, MSG_DONTWAIT, nullptr);
    if (n <= 0) return;
    if (Mode == EQuicServerMode::BlackHole) continue;
    for (int i = 0; i < n; ++i) {
      Dispatch(buffers.data() + i * 2048, msgs[i].msg_len, from[i], msgs[i].msg_hdr.msg_namelen);
    }
    if (n < KBatch) return;
  }
}

void TKVXQuicTestServer::TImpl::Dispatch(const uint8_t* AData, size_t ALength,
                                         const sockaddr_storage& AFrom, socklen_t AFromLength) {
  ngtcp2_version_cid vc;
  if (ngtcp2_pkt_decode_version_cid(&vc, AData, ALength, KCidLength) != 0) return;
  TConn* conn = nullptr;
  if (auto it = ByCid.find(Key(vc.dcid, vc.dcidlen)); it != ByCid.end()) {
    conn = it->second;
  } else {
    conn = Accept(AData, ALength, AFrom, AFromLength);
  }
  if (!conn || conn->Gone) return;
  ngtcp2_pkt_info info{};
  int rv = ngtcp2_conn_read_pkt(conn->Conn, &conn->Path, &info, AData, ALength, Now());
  if (rv == 0) return;
  if (rv == NGTCP2_ERR_DRAINING) {
    Drop(*conn, "closed by the client");
    return;
  }
  ngtcp2_connection_close_error error;
  if (rv == NGTCP2_ERR_CRYPTO) {
    ngtcp2_connection_close_error_set_transport_error_tls_alert(
        &error, ngtcp2_conn_get_tls_alert(conn->Conn), nullptr, 0);
  } else {
    ngtcp2_connection_close_error_set_transport_error_liberr(&error, rv, nullptr, 0);
  }
  CloseConn(*conn, error);
}

TKVXQuicTestServer::TImpl::TConn* TKVXQuicTestServer::TImpl::Accept(const uint8_t* AData,
                                                                    size_t ALength,
                                                                    const sockaddr_storage& AFrom,
                                                                    socklen_t AFromLength) {
  ngtcp2_pkt_hd hd;
  if (ngtcp2_accept(&hd, AData, ALength) != 0) return nullptr;
  if (Mode == EQuicServerMode::Refuse) {
    uint8_t packet[KPacket];
    ngtcp2_ssize n =
        ngtcp2_crypto_write_connection_close(packet, sizeof packet, hd.version, &hd.scid, &hd.dcid,
                                             NGTCP2_CONNECTION_REFUSED, nullptr, 0);
    if (n > 0) {
      sendto(Fd, packet, size_t(n), 0, reinterpret_cast<const sockaddr*>(&AFrom), AFromLength);
    }
    return nullptr;
  }
  auto conn = std::make_unique<TConn>();
  conn->Server = this;
  conn->Remote = AFrom;
  conn->RemoteLength = AFromLength;
  conn->Path.local = {reinterpret_cast<ngtcp2_sockaddr*>(&Local), LocalLength};
  conn->Path.remote = {reinterpret_cast<ngtcp2_sockaddr*>(&conn->Remote), conn->RemoteLength};
  conn->Ref.user_data = conn.get();
  conn->Ref.get_conn = [](ngtcp2_crypto_conn_ref* ARef) {
    return static_cast<TConn*>(ARef->user_data)->Conn;
  };

  ngtcp2_cid scid;
  scid.datalen = KCidLength;
  gnutls_rnd(GNUTLS_RND_RANDOM, scid.data, scid.datalen);
  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = Now();
  settings.max_tx_udp_payload_size = KPacket;
  settings.max_window = 96 * 1024 * 1024;
  settings.max_stream_window = 24 * 1024 * 1024;
  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  params.original_dcid = hd.dcid;
  params.initial_max_stream_data_bidi_local = 2 * 1024 * 1024;
  params.initial_max_stream_data_bidi_remote = 2 * 1024 * 1024;
  params.initial_max_stream_data_uni = 2 * 1024 * 1024;
  params.initial_max_data = 8 * 1024 * 1024;
  params.initial_max_streams_bidi = 100;
  params.initial_max_streams_uni = 100;
  params.max_idle_timeout = 30 * NGTCP2_SECONDS;
  params.max_datagram_frame_size = 65535;
  ngtcp2_callbacks callbacks = Callbacks();
  if (ngtcp2_conn_server_new(&conn->Conn, &hd.scid, &scid, &conn->Path, hd.version, &callbacks,
                             &settings, &params, nullptr, conn.get()) != 0) {
    conn->Conn = nullptr;
    return nullptr;
  }
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(KAlpn)),
                      unsigned(strlen(KAlpn))};
  if (gnutls_init(&conn->Tls,
                  GNUTLS_SERVER | GNUTLS_ENABLE_EARLY_DATA | GNUTLS_NO_END_OF_EARLY_DATA) != 0 ||
      gnutls_priority_set_direct(conn->Tls, KPriority, nullptr) != 0 ||
      ngtcp2_crypto_gnutls_configure_server_session(conn->Tls) != 0 ||
      gnutls_credentials_set(conn->Tls, GNUTLS_CRD_CERTIFICATE, Credentials) != 0 ||
      gnutls_alpn_set_protocols(conn->Tls, &alpn, 1, GNUTLS_ALPN_MANDATORY) != 0) {
    return nullptr;
  }
  gnutls_session_set_ptr(conn->Tls, &conn->Ref);
  ngtcp2_conn_set_tls_native_handle(conn->Conn, conn->Tls);
  for (const ngtcp2_cid* cid : {&scid, &hd.dcid}) {
    conn->Keys.push_back(Key(cid->data, cid->datalen));
    ByCid[conn->Keys.back()] = conn.get();
  }
  Conns.push_back(std::move(conn));
  return Conns.back().get();
}

void TKVXQuicTestServer::TImpl::Drop(TConn& AConn, const char*) {
  if (AConn.Gone) return;
  AConn.Gone = true;
  Record(Event(TQuicServerEvent::Closed));
}

void TKVXQuicTestServer::TImpl::CloseConn(TConn& AConn,
                                          const ngtcp2_connection_close_error& AError) {
  if (AConn.Gone) return;
  uint8_t packet[KPacket];
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_ssize n = ngtcp2_conn_write_connection_close(AConn.Conn, &ps.path, nullptr, packet,
                                                      sizeof packet, &AError, Now());
  if (n > 0) SendTo(AConn, packet, size_t(n));
  Drop(AConn, "closed");
}

bool TKVXQuicTestServer::TImpl::SendTo(TConn& AConn, const uint8_t* AData, size_t ALength) {
  for (;;) {
    ssize_t n = sendto(Fd, AData, ALength, 0, reinterpret_cast<const sockaddr*>(&AConn.Remote),
                       AConn.RemoteLength);
    if (n >= 0) return true;
    if (errno == EINTR) continue;
    return false;  // a full buffer loses the packet: QUIC sends it again
  }
}

void TKVXQuicTestServer::TImpl::QueueMessage(TStream& AStream, const std::string& AMessage) {
  std::string framed;
  AddNumber(framed, AMessage.size(), 4);
  framed += AMessage;
  AStream.End += framed.size();
  AStream.Out.push_back(std::move(framed));
}

TKVXQuicTestServer::TImpl::TStream* TKVXQuicTestServer::TImpl::OpenStream(TConn& AConn,
                                                                          std::string AFirst) {
  int64_t id;
  if (AConn.Gone || !AConn.Handshaken || ngtcp2_conn_open_bidi_stream(AConn.Conn, &id, nullptr)) {
    return nullptr;
  }
  auto stream = std::make_unique<TStream>();
  stream->Id = id;
  stream->End = AFirst.size();
  stream->Out.push_back(std::move(AFirst));
  ngtcp2_conn_set_stream_user_data(AConn.Conn, id, stream.get());
  return (AConn.Streams[id] = std::move(stream)).get();
}

void TKVXQuicTestServer::TImpl::Write(TConn& AConn) {
  for (auto& bytes : AConn.UniEchoes) {
    int64_t id;
    if (ngtcp2_conn_open_uni_stream(AConn.Conn, &id, nullptr) != 0) break;
    auto stream = std::make_unique<TStream>();
    stream->Id = id;
    stream->Uni = true;
    stream->End = bytes.size();
    stream->Out.push_back(std::move(bytes));
    stream->FinWanted = true;
    ngtcp2_conn_set_stream_user_data(AConn.Conn, id, stream.get());
    AConn.Streams[id] = std::move(stream);
  }
  AConn.UniEchoes.clear();
  uint8_t packet[KPacket];
  ngtcp2_tstamp ts = Now();
  auto next = AConn.Streams.begin();
  for (int packets = 0; packets < 256; ++packets) {
    ngtcp2_ssize n = 0;
    ngtcp2_ssize datalen = -1;
    TStream* stream = nullptr;
    for (size_t tried = 0; tried < AConn.Streams.size() && !stream; ++tried, ++next) {
      if (next == AConn.Streams.end()) next = AConn.Streams.begin();
      TStream& candidate = *next->second;
      if (!candidate.Blocked && !candidate.FinSent &&
          (candidate.Sent < candidate.End || candidate.FinWanted)) {
        stream = &candidate;
      }
    }
    if (AConn.Handshaken && !AConn.Datagrams.empty()) {
      ngtcp2_vec vec{reinterpret_cast<uint8_t*>(AConn.Datagrams.front().data()),
                     AConn.Datagrams.front().size()};
      int accepted = 0;
      n = ngtcp2_conn_writev_datagram(AConn.Conn, nullptr, nullptr, packet, sizeof packet,
                                      &accepted, NGTCP2_WRITE_DATAGRAM_FLAG_NONE, 0, &vec, 1, ts);
      if (accepted || n == NGTCP2_ERR_INVALID_ARGUMENT) AConn.Datagrams.pop_front();
      if (n == NGTCP2_ERR_INVALID_ARGUMENT) continue;
    } else if (stream) {
      ngtcp2_vec vecs[16];
      size_t count = 0;
      uint64_t offset = stream->OutBase;
      for (auto& chunk : stream->Out) {
        uint64_t chunkEnd = offset + chunk.size();
        if (chunkEnd > stream->Sent && count < 16) {
          size_t skip = size_t(stream->Sent > offset ? stream->Sent - offset : 0);
          vecs[count++] = {reinterpret_cast<uint8_t*>(chunk.data()) + skip, chunk.size() - skip};
        }
        offset = chunkEnd;
      }
      bool fin = stream->FinWanted && offset == stream->End && count < 16;
      n = ngtcp2_conn_writev_stream(AConn.Conn, nullptr, nullptr, packet, sizeof packet, &datalen,
                                    fin ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0, stream->Id, vecs, count,
                                    ts);
      if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
        stream->Blocked = true;
        continue;
      }
      if (n == NGTCP2_ERR_STREAM_SHUT_WR || n == NGTCP2_ERR_STREAM_NOT_FOUND) {
        stream->FinSent = true;
        continue;
      }
      if (datalen >= 0) {
        stream->Sent += uint64_t(datalen);
        if (fin && stream->Sent == stream->End) stream->FinSent = true;
      }
    } else {
      n = ngtcp2_conn_writev_stream(AConn.Conn, nullptr, nullptr, packet, sizeof packet, &datalen,
                                    0, -1, nullptr, 0, ts);
    }
    if (n < 0) {
      ngtcp2_connection_close_error error;
      ngtcp2_connection_close_error_set_transport_error_liberr(&error, int(n), nullptr, 0);
      CloseConn(AConn, error);
      return;
    }
    if (n == 0) break;
    SendTo(AConn, packet, size_t(n));
  }
  ngtcp2_conn_update_pkt_tx_time(AConn.Conn, ts);
}

void TKVXQuicTestServer::TImpl::OnStreamData(TConn& AConn, TStream& AStream, const uint8_t* AData,
                                             size_t ALength, bool AFin) {
  bool echo = Mode == EQuicServerMode::Echo;
  if (AStream.Uni) {
    AStream.In.append(reinterpret_cast<const char*>(AData), ALength);
    if (!AFin) return;
    if (AStream.In.size() >= 17) {
      Count(TQuicServerEvent::UniMessage, int64_t(Number(AStream.In, 0, 8)),
            int(uint8_t(AStream.In[8])), Number(AStream.In, 9, 8), AStream.In.data() + 17,
            AStream.In.size() - 17);
      if (echo) AConn.UniEchoes.push_back(AStream.In);
    }
    AStream.In.clear();
    return;
  }
  // In gathers the header and each length; a body is kept only when something needs its bytes.
  const bool keep = Mode != EQuicServerMode::Sink;
  size_t at = 0;
  auto gather = [&](size_t AWanted) {
    size_t take = std::min(AWanted - AStream.In.size(), ALength - at);
    AStream.In.append(reinterpret_cast<const char*>(AData) + at, take);
    at += take;
    return AStream.In.size() == AWanted;
  };
  auto complete = [&] {
    AStream.InBody = false;
    if (echo) QueueMessage(AStream, AStream.Body);
    Count(TQuicServerEvent::Message, AStream.Channel, AStream.Priority, 0, AStream.Body.data(),
          AStream.BodyLength);
    AStream.Body.clear();
  };
  if (!AStream.HaveHeader) {
    if (gather(9)) {
      AStream.HaveHeader = true;
      AStream.Channel = int64_t(Number(AStream.In, 0, 8));
      AStream.Priority = uint8_t(AStream.In[8]);
      AStream.In.clear();
      Record(Event(TQuicServerEvent::Opened, AStream.Channel, AStream.Priority));
    }
  }
  while (AStream.HaveHeader && at < ALength) {
    if (!AStream.InBody) {
      if (!gather(4)) break;
      AStream.BodyLength = AStream.BodyLeft = Number(AStream.In, 0, 4);
      AStream.In.clear();
      AStream.InBody = true;
      if (AStream.BodyLeft == 0) {
        complete();
        continue;
      }
    }
    size_t take = size_t(std::min<uint64_t>(AStream.BodyLeft, ALength - at));
    if (keep) AStream.Body.append(reinterpret_cast<const char*>(AData) + at, take);
    at += take;
    AStream.BodyLeft -= take;
    if (AStream.BodyLeft == 0) complete();
  }
  if (AFin) {
    Record(Event(TQuicServerEvent::Fin, AStream.Channel, AStream.Priority));
    AStream.FinWanted = true;
  }
}

ngtcp2_callbacks TKVXQuicTestServer::TImpl::Callbacks() {
  ngtcp2_callbacks cb{};
  cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = [](uint8_t* ADest, size_t ALength, const ngtcp2_rand_ctx*) {
    gnutls_rnd(GNUTLS_RND_NONCE, ADest, ALength);
  };
  cb.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* ACid, uint8_t* AToken, size_t ALength,
                                void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    gnutls_rnd(GNUTLS_RND_RANDOM, ACid->data, ALength);
    ACid->datalen = ALength;
    gnutls_rnd(GNUTLS_RND_RANDOM, AToken, NGTCP2_STATELESS_RESET_TOKENLEN);
    conn->Keys.push_back(Key(ACid->data, ACid->datalen));
    conn->Server->ByCid[conn->Keys.back()] = conn;
    return 0;
  };
  cb.remove_connection_id = [](ngtcp2_conn*, const ngtcp2_cid* ACid, void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    std::string key = Key(ACid->data, ACid->datalen);
    conn->Server->ByCid.erase(key);
    std::erase(conn->Keys, key);
    return 0;
  };
  cb.handshake_completed = [](ngtcp2_conn*, void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    conn->Handshaken = true;
    conn->Server->Record(Event(TQuicServerEvent::Connected));
    return 0;
  };
  cb.stream_open = [](ngtcp2_conn* AConn, int64_t AId, void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    auto stream = std::make_unique<TStream>();
    stream->Id = AId;
    stream->Uni = !ngtcp2_is_bidi_stream(AId);
    stream->FinSent = stream->Uni;
    ngtcp2_conn_set_stream_user_data(AConn, AId, stream.get());
    conn->Streams[AId] = std::move(stream);
    return 0;
  };
  cb.recv_stream_data = [](ngtcp2_conn* AConn, uint32_t AFlags, int64_t AId, uint64_t,
                           const uint8_t* AData, size_t ALength, void* AUser, void* AStreamUser) {
    auto* conn = static_cast<TConn*>(AUser);
    if (auto* stream = static_cast<TStream*>(AStreamUser)) {
      conn->Server->OnStreamData(*conn, *stream, AData, ALength,
                                 (AFlags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0);
    }
    ngtcp2_conn_extend_max_stream_offset(AConn, AId, ALength);
    ngtcp2_conn_extend_max_offset(AConn, ALength);
    return 0;
  };
  cb.acked_stream_data_offset = [](ngtcp2_conn*, int64_t, uint64_t AOffset, uint64_t ALength, void*,
                                   void* AStreamUser) {
    auto* stream = static_cast<TStream*>(AStreamUser);
    if (!stream) return 0;
    while (!stream->Out.empty() &&
           stream->OutBase + stream->Out.front().size() <= AOffset + ALength) {
      stream->OutBase += stream->Out.front().size();
      stream->Out.pop_front();
    }
    return 0;
  };
  cb.extend_max_stream_data = [](ngtcp2_conn*, int64_t, uint64_t, void*, void* AStreamUser) {
    if (auto* stream = static_cast<TStream*>(AStreamUser)) stream->Blocked = false;
    return 0;
  };
  cb.stream_close = [](ngtcp2_conn* AConn, uint32_t, int64_t AId, uint64_t, void* AUser, void*) {
    auto* conn = static_cast<TConn*>(AUser);
    if (!ngtcp2_conn_is_local_stream(AConn, AId)) {
      if (ngtcp2_is_bidi_stream(AId)) {
        ngtcp2_conn_extend_max_streams_bidi(AConn, 1);
      } else {
        ngtcp2_conn_extend_max_streams_uni(AConn, 1);
      }
    }
    conn->Streams.erase(AId);
    return 0;
  };
  cb.recv_datagram = [](ngtcp2_conn*, uint32_t, const uint8_t* AData, size_t ALength, void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    if (ALength < 17) return 0;
    std::string bytes(reinterpret_cast<const char*>(AData), ALength);
    conn->Server->Count(TQuicServerEvent::Datagram, int64_t(Number(bytes, 0, 8)),
                        int(uint8_t(bytes[8])), Number(bytes, 9, 8), bytes.data() + 17,
                        bytes.size() - 17);
    if (conn->Server->Mode == EQuicServerMode::Echo) conn->Datagrams.push_back(std::move(bytes));
    return 0;
  };
  return cb;
}

TKVXQuicTestServer::TKVXQuicTestServer(const std::string& AChain, const std::string& AKey,
                                       EQuicServerMode AMode)
    : FImpl(std::make_unique<TImpl>(AChain, AKey, AMode)) {}

TKVXQuicTestServer::~TKVXQuicTestServer() = default;

uint16_t TKVXQuicTestServer::Port() const { return FImpl->Port; }

void TKVXQuicTestServer::SetObserver(std::function<void(const TQuicServerEvent&)> AObserver) {
  auto* impl = FImpl.get();
  std::mutex done;
  std::condition_variable set;
  bool ready = false;
  impl->Post([&] {
    impl->Observer = std::move(AObserver);
    std::lock_guard lock(done);
    ready = true;
    set.notify_all();
  });
  std::unique_lock lock(done);
  set.wait(lock, [&] { return ready; });
}

void TKVXQuicTestServer::OpenChannel(int64_t AChannel, int APriority,
                                     std::vector<std::string> AMessages, bool AFin) {
  std::string header;
  AddNumber(header, uint64_t(AChannel), 8);
  header.push_back(char(APriority));
  auto* impl = FImpl.get();
  impl->Post([impl, header, AChannel, APriority, AMessages = std::move(AMessages), AFin] {
    for (auto& conn : impl->Conns) {
      TImpl::TStream* stream = impl->OpenStream(*conn, header);
      if (!stream) continue;
      stream->HaveHeader = true;  // answers on our own channel carry no header
      stream->Channel = AChannel;
      stream->Priority = APriority;
      for (auto& message : AMessages) impl->QueueMessage(*stream, message);
      stream->FinWanted = AFin;
    }
  });
}

void TKVXQuicTestServer::OpenRawStream(std::string ABytes) {
  auto* impl = FImpl.get();
  impl->Post([impl, ABytes = std::move(ABytes)] {
    for (auto& conn : impl->Conns) impl->OpenStream(*conn, ABytes);
  });
}

void TKVXQuicTestServer::CloseConnections(uint64_t AErrorCode) {
  auto* impl = FImpl.get();
  impl->Post([impl, AErrorCode] {
    for (auto& conn : impl->Conns) {
      ngtcp2_connection_close_error error;
      ngtcp2_connection_close_error_set_application_error(&error, AErrorCode, nullptr, 0);
      impl->CloseConn(*conn, error);
    }
  });
}

std::vector<TQuicServerEvent> TKVXQuicTestServer::Events() const {
  std::lock_guard lock(FImpl->EventLock);
  return FImpl->EventList;
}

bool TKVXQuicTestServer::WaitFor(const std::function<bool(const TQuicServerEvent&)>& APredicate,
                                 int ATimeoutMs) const {
  std::unique_lock lock(FImpl->EventLock);
  return FImpl->EventAdded.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [&] {
    return std::any_of(FImpl->EventList.begin(), FImpl->EventList.end(), APredicate);
  });
}

TQuicServerCounters TKVXQuicTestServer::Counters() const {
  std::lock_guard lock(FImpl->EventLock);
  return FImpl->Totals;
}

bool TKVXQuicTestServer::WaitCounters(
    const std::function<bool(const TQuicServerCounters&)>& APredicate, int ATimeoutMs) const {
  std::unique_lock lock(FImpl->EventLock);
  return FImpl->EventAdded.wait_for(lock, std::chrono::milliseconds(ATimeoutMs),
                                    [&] { return APredicate(FImpl->Totals); });
}

}  // namespace kvx::test
