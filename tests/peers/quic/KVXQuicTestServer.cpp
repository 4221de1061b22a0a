/*
 * Runs a loopback QUIC test server built on ngtcp2 and GnuTLS, on its own thread. One epoll loop
 * serves a nonblocking UDP socket, a timerfd for connection expiry and an eventfd that wakes it
 * for posted tasks. Methods that act on connections Post closures to the loop, so Conns, ByCid and
 * the streams are used only on the loop thread, and by the destructor after the join. Packets go
 * from Receive to Dispatch, which finds a connection by destination id or Accepts a new one.
 * Events and counters sit under EventLock, and EventAdded wakes waiters once per loop pass.
 */
#include "KVXQuicTestServer.h"

#include "KVXQuicTestServerImpl.h"

namespace kvx::test {

// Indexes the names by the enum value, so this order must match the order of EKind.
const char* TQuicServerEvent::KindName() const {
  static const char* const names[] = {"CONNECTED", "OPENED", "MESSAGE", "FIN",
                                      "DATAGRAM",  "UNI",    "CLOSED"};
  return names[static_cast<size_t>(Kind)];
}
// Credentials load first, so a bad chain or key file throws before any socket or thread exists.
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
  // Asks for 4 MiB receive and send buffers; failures here are not checked.
  int size = 4 * 1024 * 1024;
  setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(Fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  // The socket result is checked together with bind and getsockname, which reads the bound address
  // back into Local; Port is then taken from it.
  if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&Local), LocalLength) != 0 ||
      getsockname(Fd, reinterpret_cast<sockaddr*>(&Local), &LocalLength) != 0) {
    throw std::runtime_error("QUIC test server: cannot bind 127.0.0.1");
  }
  Port = ntohs(local->sin_port);
  Epoll = epoll_create1(EPOLL_CLOEXEC);
  Timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // All three descriptors are watched for input, and Loop tells them apart by data.fd.
  for (int fd : {Fd, Timer, WakeFd}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(Epoll, EPOLL_CTL_ADD, fd, &ev);
  }
  // The thread starts last, once every descriptor the loop uses exists.
  Thread = std::thread([this] { Loop(); });
}

// Stop is set by a task on the loop thread, so the loop ends after its current pass. Connections
// are freed only after the join, when no callback can run, and before the credentials they were
// built with.
TKVXQuicTestServer::TImpl::~TImpl() {
  Post([this] { Stop = true; });
  Thread.join();
  Conns.clear();
  for (int fd : {Fd, Epoll, Timer, WakeFd}) close(fd);
  gnutls_certificate_free_credentials(Credentials);
}

// Queues the task and writes to the eventfd so epoll_wait returns. The eventfd adds up writes, so
// one read in Loop covers several posts.
void TKVXQuicTestServer::TImpl::Post(std::function<void()> ATask) {
  {
    std::lock_guard lock(TaskLock);
    Tasks.push_back(std::move(ATask));
  }
  uint64_t one = 1;
  (void)!write(WakeFd, &one, sizeof one);
}

// The observer runs on the loop thread without EventLock held, before the event is stored. Changed
// makes the loop notify waiters at the end of its pass.
void TKVXQuicTestServer::TImpl::Record(TQuicServerEvent AEvent) {
  if (Observer) Observer(AEvent);
  std::lock_guard lock(EventLock);
  EventList.push_back(std::move(AEvent));
  Changed = true;
}

// Message events add to the message totals, and every other kind is counted as a datagram.
void TKVXQuicTestServer::TImpl::Count(TQuicServerEvent::EKind AKind, int64_t AChannel,
                                      int APriority, uint64_t ASeq, const char* AData,
                                      size_t ALength) {
  // The sink keeps counts only, so that a benchmark neither copies nor fills the memory.
  if (Mode != EQuicServerMode::Sink) {
    Record(Event(AKind, AChannel, APriority, ASeq, std::string(AData, ALength)));
  }
  std::lock_guard lock(EventLock);
  if (AKind == TQuicServerEvent::EKind::Message) {
    Totals.MessageBytes += ALength;
    ++Totals.Messages;
  } else {
    Totals.DatagramBytes += ALength;
    ++Totals.Datagrams;
  }
  Changed = true;
}

// Each pass arms the timer, waits, handles what is ready, writes pending data on live connections,
// removes dropped ones and wakes waiters if anything changed.
void TKVXQuicTestServer::TImpl::Loop() {
  epoll_event events[8];
  while (!Stop) {
    // UINT64_MAX means no connection has an expiry, and the zero itimerspec below then disarms the
    // timer.
    ngtcp2_tstamp expiry = UINT64_MAX;
    for (auto& conn : Conns) expiry = std::min(expiry, ngtcp2_conn_get_expiry(conn->Conn));
    // On a millisecond grid, set again only for an earlier point: a timer costs.
    if (expiry != UINT64_MAX) expiry = (expiry / NGTCP2_MILLISECONDS + 1) * NGTCP2_MILLISECONDS;
    // Armed is zero after the timer fired, so it is always armed again; otherwise it moves only to
    // an earlier point. For example, an expiry of 2.3 ms rounds up to 3 ms, and a later one of 5
    // ms leaves it alone.
    if (Armed == 0 || expiry < Armed) {
      Armed = expiry;
      itimerspec spec{};
      if (expiry != UINT64_MAX) {
        // Splits the nanosecond timestamp into seconds and nanoseconds for an absolute timer.
        spec.it_value.tv_sec = time_t(expiry / NGTCP2_SECONDS);
        spec.it_value.tv_nsec = long(expiry % NGTCP2_SECONDS);
      }
      timerfd_settime(Timer, TFD_TIMER_ABSTIME, &spec, nullptr);
    }
    // No timeout here: the timer and the eventfd are what end the wait when no packets arrive.
    int n = epoll_wait(Epoll, events, 8, -1);
    for (int i = 0; i < n; ++i) {
      uint64_t count;
      if (events[i].data.fd == Fd) {
        Receive();
      } else if (events[i].data.fd == Timer) {
        (void)!read(Timer, &count, sizeof count);
        // Clearing Armed forces the next pass to arm the timer again.
        Armed = 0;
        ngtcp2_tstamp now = Now();
        for (auto& conn : Conns) {
          // Only connections whose expiry has passed are handled, and a failure drops the
          // connection.
          if (conn->Gone || ngtcp2_conn_get_expiry(conn->Conn) > now) continue;
          if (ngtcp2_conn_handle_expiry(conn->Conn, now) != 0) Drop(*conn, "timeout");
        }
      } else {
        (void)!read(WakeFd, &count, sizeof count);
        // Tasks are swapped out under the lock and run outside it, so a task can Post again
        // without deadlocking.
        std::vector<std::function<void()>> tasks;
        {
          std::lock_guard lock(TaskLock);
          tasks.swap(Tasks);
        }
        for (auto& task : tasks) task();
      }
    }
    // Writes after every wake, so whatever packets, timers or tasks queued is sent in the same
    // pass.
    for (auto& conn : Conns) {
      if (!conn->Gone) Write(*conn);
    }
    // A dropped connection's ids leave ByCid before the connection is freed, so no lookup can
    // return a freed TConn.
    for (auto& conn : Conns) {
      if (!conn->Gone) continue;
      for (auto& key : conn->Keys) ByCid.erase(key);
    }
    std::erase_if(Conns, [](auto& AConn) { return AConn->Gone; });
    // Notifies at most once per pass, and only when Record or Count set Changed.
    std::lock_guard lock(EventLock);
    if (Changed) EventAdded.notify_all();
    Changed = false;
  }
}

// Reads at most four batches of 64 datagrams per wake, so a busy socket cannot starve the timer
// and the tasks. Epoll is level-triggered here, so datagrams left behind wake the loop again.
void TKVXQuicTestServer::TImpl::Receive() {
  constexpr int KBatch = 64;
  // One 2048-byte slot per message, allocated once per thread and reused across calls.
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
    // BlackHole mode still drains the socket but handles nothing it reads.
    if (Mode == EQuicServerMode::BlackHole) continue;
    for (int i = 0; i < n; ++i) {
      Dispatch(buffers.data() + i * 2048, msgs[i].msg_len, from[i], msgs[i].msg_hdr.msg_namelen);
    }
    // A short batch means the socket has been emptied.
    if (n < KBatch) return;
  }
}

void TKVXQuicTestServer::TImpl::Dispatch(const uint8_t* AData, size_t ALength,
                                         const sockaddr_storage& AFrom, socklen_t AFromLength) {
  ngtcp2_version_cid vc;
  // Packets whose version and ids cannot be decoded are ignored. KCidLength is the length used for
  // short-header ids, which matches the ids Accept hands out.
  if (ngtcp2_pkt_decode_version_cid(&vc, AData, ALength, KCidLength) != 0) return;
  TConn* conn = nullptr;
  // An unknown destination id goes to Accept, which takes only packets that can open a connection.
  if (auto it = ByCid.find(Key(vc.dcid, vc.dcidlen)); it != ByCid.end()) {
    conn = it->second;
  } else {
    conn = Accept(AData, ALength, AFrom, AFromLength);
  }
  if (!conn || conn->Gone) return;
  ngtcp2_pkt_info info{};
  int rv = ngtcp2_conn_read_pkt(conn->Conn, &conn->Path, &info, AData, ALength, Now());
  if (rv == 0) return;
  // Draining means the client closed, so the connection is dropped without sending a close of its
  // own.
  if (rv == NGTCP2_ERR_DRAINING) {
    Drop(*conn, "closed by the client");
    return;
  }
  ngtcp2_connection_close_error error;
  // A TLS failure closes with the TLS alert; any other error closes with the library error code.
  if (rv == NGTCP2_ERR_CRYPTO) {
    ngtcp2_connection_close_error_set_transport_error_tls_alert(
        &error, ngtcp2_conn_get_tls_alert(conn->Conn), nullptr, 0);
  } else {
    ngtcp2_connection_close_error_set_transport_error_liberr(&error, rv, nullptr, 0);
  }
  CloseConn(*conn, error);
}

// Returns null when ngtcp2_accept rejects the packet, in Refuse mode, and when connection or TLS
// setup fails.
TKVXQuicTestServer::TImpl::TConn* TKVXQuicTestServer::TImpl::Accept(const uint8_t* AData,
                                                                    size_t ALength,
                                                                    const sockaddr_storage& AFrom,
                                                                    socklen_t AFromLength) {
  ngtcp2_pkt_hd hd;
  if (ngtcp2_accept(&hd, AData, ALength) != 0) return nullptr;
  // Refuse mode answers with a close carrying CONNECTION_REFUSED, with the client's ids swapped,
  // and keeps no state.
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
  // ngtcp2's GnuTLS glue reaches the connection through this reference, which is set as the
  // session pointer below.
  conn->Ref.user_data = conn.get();
  conn->Ref.get_conn = [](ngtcp2_crypto_conn_ref* ARef) {
    return static_cast<TConn*>(ARef->user_data)->Conn;
  };

  // The server's own id is KCidLength random bytes, which Dispatch then uses to route later
  // packets.
  ngtcp2_cid scid;
  scid.datalen = KCidLength;
  gnutls_rnd(GNUTLS_RND_RANDOM, scid.data, scid.datalen);
  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = Now();
  settings.max_tx_udp_payload_size = KPacket;
  // Large flow-control windows let benchmarks run without stalling on window updates.
  settings.max_window = 96 * 1024 * 1024;
  settings.max_stream_window = 24 * 1024 * 1024;
  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  // original_dcid echoes the id the client first chose, as QUIC requires a server to do.
  params.original_dcid = hd.dcid;
  params.initial_max_stream_data_bidi_local = 2 * 1024 * 1024;
  params.initial_max_stream_data_bidi_remote = 2 * 1024 * 1024;
  params.initial_max_stream_data_uni = 2 * 1024 * 1024;
  params.initial_max_data = 8 * 1024 * 1024;
  params.initial_max_streams_bidi = 100;
  params.initial_max_streams_uni = 100;
  // 30-second idle timeout, and datagram frames up to 65535 bytes are accepted.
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
  // Both the server id and the client's first id map to the connection, so a repeated Initial sent
  // to the client's id still finds it. Keys keeps both ids so they can be removed.
  for (const ngtcp2_cid* cid : {&scid, &hd.dcid}) {
    conn->Keys.push_back(Key(cid->data, cid->datalen));
    ByCid[conn->Keys.back()] = conn.get();
  }
  // Conns owns the connection; the returned pointer stays valid until the loop erases the
  // connection.
  Conns.push_back(std::move(conn));
  return Conns.back().get();
}

// Only marks the connection and records one Closed event; the loop frees it at the end of the
// pass. A second call does nothing.
void TKVXQuicTestServer::TImpl::Drop(TConn& AConn, const char*) {
  if (AConn.Gone) return;
  AConn.Gone = true;
  Record(Event(TQuicServerEvent::EKind::Closed));
}

// Sends one close packet if ngtcp2 writes one, then drops the connection. A connection that is
// already gone sends nothing.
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

// Retries only when interrupted by a signal.
bool TKVXQuicTestServer::TImpl::SendTo(TConn& AConn, const uint8_t* AData, size_t ALength) {
  for (;;) {
    ssize_t n = sendto(Fd, AData, ALength, 0, reinterpret_cast<const sockaddr*>(&AConn.Remote),
                       AConn.RemoteLength);
    if (n >= 0) return true;
    if (errno == EINTR) continue;
    return false;  // a full buffer loses the packet: QUIC sends it again
  }
}
// Construction starts the loop thread, so Port is usable right away.
TKVXQuicTestServer::TKVXQuicTestServer(const std::string& AChain, const std::string& AKey,
                                       EQuicServerMode AMode)
    : FImpl(std::make_unique<TImpl>(AChain, AKey, AMode)) {}

// Destroying TImpl stops and joins the loop thread.
TKVXQuicTestServer::~TKVXQuicTestServer() = default;

uint16_t TKVXQuicTestServer::Port() const { return FImpl->Port; }

// Blocks until the loop thread has installed the observer, so no event recorded after the call
// misses it. The wait also keeps the locals captured by reference alive.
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

// Opens a new stream on each current connection, starting with the channel and priority header.
// The messages are queued behind it, and the stream is finished if AFin is set.
void TKVXQuicTestServer::OpenChannel(int64_t AChannel, int APriority,
                                     std::vector<std::string> AMessages, bool AFin) {
  std::string header;
  AddNumber(header, uint64_t(AChannel), 8);
  header.push_back(char(APriority));
  auto* impl = FImpl.get();
  // The header is built on the calling thread and copied into the task.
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

// Reuses a server-opened bidirectional stream of the channel (ids with low bits 01) that is not
// finishing, or opens a new one with the header.
void TKVXQuicTestServer::Send(int64_t AChannel, int APriority, std::string AMessage) {
  std::string header;
  AddNumber(header, uint64_t(AChannel), 8);
  header.push_back(char(APriority));
  auto* impl = FImpl.get();
  impl->Post([impl, header, AChannel, APriority, AMessage = std::move(AMessage)] {
    for (auto& conn : impl->Conns) {
      TImpl::TStream* stream = nullptr;
      // If several streams match, the last one in map order is used.
      for (auto& [id, candidate] : conn->Streams)
        if ((id & 0x3) == 1 && candidate->Channel == AChannel && !candidate->FinWanted)
          stream = candidate.get();
      if (!stream) {
        stream = impl->OpenStream(*conn, header);
        if (!stream) continue;
        stream->HaveHeader = true;
        stream->Channel = AChannel;
        stream->Priority = APriority;
      }
      impl->QueueMessage(*stream, AMessage);
    }
  });
}

// Builds one payload of channel, priority byte, sequence number and bytes, and queues a copy on
// every connection for the next write.
void TKVXQuicTestServer::SendDatagram(int64_t AChannel, int APriority, uint64_t ASeq,
                                      std::string ABytes) {
  std::string datagram;
  AddNumber(datagram, uint64_t(AChannel), 8);
  datagram.push_back(char(APriority));
  AddNumber(datagram, ASeq, 8);
  datagram += ABytes;
  auto* impl = FImpl.get();
  impl->Post([impl, datagram = std::move(datagram)] {
    for (auto& conn : impl->Conns) conn->Datagrams.push_back(datagram);
  });
}

// Starts a stream on each connection with exactly these bytes. No header, channel or priority is
// set on it.
void TKVXQuicTestServer::OpenRawStream(std::string ABytes) {
  auto* impl = FImpl.get();
  impl->Post([impl, ABytes = std::move(ABytes)] {
    for (auto& conn : impl->Conns) impl->OpenStream(*conn, ABytes);
  });
}

// Closes every connection with the application error code; each one is dropped and records Closed.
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

// Returns a copy taken under the lock, so the loop can keep appending.
std::vector<TQuicServerEvent> TKVXQuicTestServer::Events() const {
  std::lock_guard lock(FImpl->EventLock);
  return FImpl->EventList;
}

// Returns true at once if an earlier event already matches. Otherwise the predicate is checked
// again on each notify from the loop until the timeout.
bool TKVXQuicTestServer::WaitFor(const std::function<bool(const TQuicServerEvent&)>& APredicate,
                                 int ATimeoutMs) const {
  std::unique_lock lock(FImpl->EventLock);
  return FImpl->EventAdded.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [&] {
    return std::any_of(FImpl->EventList.begin(), FImpl->EventList.end(), APredicate);
  });
}

// A snapshot taken under the lock that Count updates.
TQuicServerCounters TKVXQuicTestServer::Counters() const {
  std::lock_guard lock(FImpl->EventLock);
  return FImpl->Totals;
}

// Same wait as WaitFor, but on the running totals.
bool TKVXQuicTestServer::WaitCounters(
    const std::function<bool(const TQuicServerCounters&)>& APredicate, int ATimeoutMs) const {
  std::unique_lock lock(FImpl->EventLock);
  return FImpl->EventAdded.wait_for(lock, std::chrono::milliseconds(ATimeoutMs),
                                    [&] { return APredicate(FImpl->Totals); });
}
}  // namespace kvx::test
