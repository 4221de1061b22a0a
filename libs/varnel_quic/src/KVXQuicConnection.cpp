/*
 * TQuicConnection runs one QUIC client connection on the loop thread through ngtcp2 and GnuTLS.
 * Open resolves the peer, sets up socket, TLS and engine, and registers socket, timer and the
 * front's wake eventfd in one epoll set. Run then loops: received packets go to the engine, its
 * expiry is served, and each Round applies queued commands, writes packets in batches sized by the
 * send quantum and hands freed queue bytes back to the front. The first failure given to End stops
 * the loop; Run then releases what is still queued and reports disconnected when connected was
 * reported before, connection_fail with the recorded code and text otherwise.
 */
#include "KVXQuicConnection.h"

#include <errno.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include "KVXQuicLog.h"

namespace kvx::quic {

namespace {

// Epoll tags: each registration stores one in data.u32 so Run can tell which descriptor fired.
constexpr uint32_t KTagSocket = 1;
constexpr uint32_t KTagTimer = 2;
constexpr uint32_t KTagWake = 3;
constexpr size_t KMaxPacket = 1452;
// At most this many packets per Flush; FTxBuffer is sized for that many full packets.
constexpr size_t KMaxBatch = 64;

// ngtcp2 timestamps are nanoseconds: 2 s and 5 ns give 2000000005. The monotonic clock keeps
// timers unaffected by changes of the wall clock.
ngtcp2_tstamp Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ngtcp2_tstamp(ts.tv_sec) * NGTCP2_SECONDS + ngtcp2_tstamp(ts.tv_nsec);
}

}  // namespace

TQuicConnection::TQuicConnection(TQuicClient& AFront, const TQuicTimeouts& ATimeouts)
    : FFront(AFront), FTimeouts(ATimeouts), FTls(*this) {}

TQuicConnection::~TQuicConnection() {
  if (FConn) ngtcp2_conn_del(FConn);
  if (FTimer >= 0) close(FTimer);
  if (FEpoll >= 0) close(FEpoll);
}

// The socket comes first because the engine's path needs its addresses. On any failure Connect
// destroys this object, and the destructor closes whatever was already open.
int TQuicConnection::Open(const char* AHost, const char* APort, std::string& AError) {
  if (int rv = FSocket.Open(AHost, APort, AError); rv != NC_OK) return rv;
  if (int rv = FTls.Init(AHost, AError); rv != NC_OK) return rv;

  ngtcp2_cid dcid;
  dcid.datalen = 18;
  gnutls_rnd(GNUTLS_RND_RANDOM, dcid.data, dcid.datalen);
  FCid.datalen = 17;
  gnutls_rnd(GNUTLS_RND_RANDOM, FCid.data, FCid.datalen);
  // The path points into FSocket's address storage, so FSocket must outlive FConn; the destructor
  // deletes FConn in its body, before any member is destroyed.
  FPath.local = {
      reinterpret_cast<ngtcp2_sockaddr*>(const_cast<sockaddr_storage*>(&FSocket.LocalAddress())),
      FSocket.LocalLength()};
  FPath.remote = {
      reinterpret_cast<ngtcp2_sockaddr*>(const_cast<sockaddr_storage*>(&FSocket.RemoteAddress())),
      FSocket.RemoteLength()};

  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = Now();
  // Milliseconds to nanoseconds: the default 10000 ms becomes a 10 s handshake limit.
  settings.handshake_timeout = FTimeouts.HandshakeMs * NGTCP2_MILLISECONDS;
  settings.max_tx_udp_payload_size = KMaxPacket;
  // Windows start at the parameters below and grow as data is read, up to these.
  settings.max_window = 64 * 1024 * 1024;
  // A stream's window may grow past the largest message, so one whole message with its length
  // prefix fits in a single stream's window.
  settings.max_stream_window = KMaxMessageSize + 1024 * 1024;

  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  params.initial_max_stream_data_bidi_local = 1024 * 1024;
  params.initial_max_stream_data_bidi_remote = 1024 * 1024;
  params.initial_max_stream_data_uni = 1024 * 1024;
  params.initial_max_data = 4 * 1024 * 1024;
  params.initial_max_streams_bidi = 128;
  params.initial_max_streams_uni = 32;
  params.max_idle_timeout = FTimeouts.IdleMs * NGTCP2_MILLISECONDS;
  params.max_datagram_frame_size = 65535;
  params.max_udp_payload_size = TQuicSocket::KMaxDatagram;

  ngtcp2_callbacks callbacks = Callbacks();
  int rv = ngtcp2_conn_client_new(&FConn, &dcid, &FCid, &FPath, NGTCP2_PROTO_VER_V1, &callbacks,
                                  &settings, &params, nullptr, this);
  if (rv != 0) {
    FConn = nullptr;
    AError = ngtcp2_strerror(rv);
    return NC_E_TLS;
  }
  // The TLS side must know the engine connection, and the engine the TLS session, before any
  // packet is written or read.
  FTls.SetConnection(FConn);
  ngtcp2_conn_set_tls_native_handle(FConn, FTls.NativeHandle());
  ngtcp2_conn_set_keep_alive_timeout(FConn, FTimeouts.KeepAliveMs * NGTCP2_MILLISECONDS);

  FEpoll = epoll_create1(EPOLL_CLOEXEC);
  FTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (FEpoll < 0 || FTimer < 0) {
    AError = strerror(errno);
    return NC_E_SOCKET;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u32 = KTagSocket;
  epoll_ctl(FEpoll, EPOLL_CTL_ADD, FSocket.Fd(), &ev);
  ev.data.u32 = KTagTimer;
  epoll_ctl(FEpoll, EPOLL_CTL_ADD, FTimer, &ev);
  ev.data.u32 = KTagWake;
  epoll_ctl(FEpoll, EPOLL_CTL_ADD, FFront.WakeFd(), &ev);
  // Room for KMaxBatch packets of KMaxPacket bytes each, reused by every Flush.
  FTxBuffer.resize(KMaxBatch * KMaxPacket);
  return NC_OK;
}

// Runs during the handshake. The chain is published to the front only for the length of
// verify_cert, so nc_peer_certificate can read it then.
bool TQuicConnection::JudgeChain(const TCertView* AChain, unsigned ACount) {
  auto* verify = FFront.Callbacks().verify_cert;
  if (!verify) {
    Log(NC_LOG_WARNING, "no verify_cert callback: server refused");
    return false;
  }
  int32_t verdict = 0;
  FFront.SetChain(AChain, ACount);
  // If the handle was destroyed, Report skips the call and verdict stays 0, so the server is
  // refused.
  FFront.Report([&] { verdict = verify(FFront.User(), AChain[0].Data, AChain[0].Length, 0); });
  FFront.SetChain(nullptr, 0);
  if (verdict != 1) Log(NC_LOG_WARNING, "server certificate refused by verify_cert");
  return verdict == 1;
}

void TQuicConnection::Run() {
  Log(NC_LOG_DEBUG, "connection loop started");
  // One Round before any wait writes the first packets, so the handshake starts without an event.
  Round();
  // Four slots are enough: only three descriptors are registered.
  epoll_event events[4];
  while (!FDone) {
    // Armed on every pass, as the engine's expiry moves with nearly every packet.
    ArmTimer();
    // With a quantum sent and more to go, only look at what is there, then write on.
    int n = epoll_wait(FEpoll, events, 4, FWriteMore ? 0 : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      OnSocketError(errno);
      break;
    }
    bool readable = false, timer = false, writable = false;
    for (int i = 0; i < n; ++i) {
      switch (events[i].data.u32) {
        case KTagSocket:
          readable |= (events[i].events & (EPOLLIN | EPOLLERR)) != 0;
          writable |= (events[i].events & EPOLLOUT) != 0;
          break;
        case KTagTimer:
          timer = true;
          break;
        case KTagWake:
          FFront.DrainWake();
          break;
      }
    }
    // Pending bytes go first: Flush writes nothing new while FTxPending holds bytes, which keeps
    // packets in order.
    if (writable) RetryPendingTx();
    if (readable && !FDone) ReadPackets();
    // Reading the timer resets it; FArmed 0 means none is set, so ArmTimer sets the next one
    // whatever its time.
    if (timer) {
      uint64_t expirations;
      (void)!read(FTimer, &expirations, sizeof expirations);
      FArmed = 0;
    }
    // Run on every pass, not only on the timer: OnExpiry checks the engine's time itself, since
    // the timer may fire early and packets may arrive around the due point.
    if (!FDone) OnExpiry();
    if (!FDone) Round();
  }
  // Whatever is still queued will never leave.
  for (auto& [id, stream] : FStreams) ReleaseStream(stream.get());
  for (auto& stream : FUnopenedBidi) ReleaseStream(stream.get());
  for (auto& stream : FUnopenedUni) ReleaseStream(stream.get());
  for (auto& queue : FDatagrams) {
    for (auto& datagram : queue) FReleasedUnreliable += datagram.size();
  }
  FFront.Release(FReleasedReliable, FReleasedUnreliable);
  PublishStats();
  auto& callbacks = FFront.Callbacks();
  if (FConnectedReported) {
    Log(NC_LOG_DEBUG, "disconnected: %s", FFailText.c_str());
    if (callbacks.disconnected) FFront.Report([&] { callbacks.disconnected(FFront.User()); });
  } else {
    Log(NC_LOG_INFO, "connection failed: %s", FFailText.c_str());
    if (callbacks.connection_fail) {
      FFront.Report(
          [&] { callbacks.connection_fail(FFront.User(), FFailCode, FFailText.c_str()); });
    }
  }
}

// The stats tick joins the timer only while connected and with a stats callback, so an idle
// connection without one sleeps until the engine's own expiry.
ngtcp2_tstamp TQuicConnection::Expiry() {
  ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(FConn);
  if (FConnectedReported && FFront.Callbacks().stats) expiry = std::min(expiry, FNextStats);
  return expiry;
}

void TQuicConnection::ArmTimer() {
  // The engine's expiry moves with nearly every packet, and setting a timer costs. So the timer
  // runs on a millisecond grid and is set again only for an earlier point; one that fires early
  // finds nothing due and sets the next. Packets arriving meanwhile serve what is due as well.
  ngtcp2_tstamp expiry = Expiry();
  // Rounds up to the next whole millisecond: 5.3 ms gives (5 + 1) ms = 6 ms, and exactly 5 ms also
  // gives 6 ms.
  if (expiry != UINT64_MAX) expiry = (expiry / NGTCP2_MILLISECONDS + 1) * NGTCP2_MILLISECONDS;
  // A timer already set for the same or an earlier point is kept. UINT64_MAX leaves spec zero,
  // which disarms the timer and is stored, so any later finite expiry sets it again.
  if (FArmed != 0 && expiry >= FArmed) return;
  FArmed = expiry;
  itimerspec spec{};
  if (expiry != UINT64_MAX) {
    spec.it_value.tv_sec = time_t(expiry / NGTCP2_SECONDS);
    spec.it_value.tv_nsec = long(expiry % NGTCP2_SECONDS);
  }
  // Absolute time on CLOCK_MONOTONIC, the same clock as Now(), so engine timestamps map directly
  // to the timer.
  timerfd_settime(FTimer, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void TQuicConnection::ReadPackets() {
  ngtcp2_pkt_info info{};
  // Bounded, so that writing gets its turn under a flood.
  for (int batch = 0; batch < 8 && !FDone; ++batch) {
    int count = FSocket.Receive();
    if (count == -EAGAIN || count == -EWOULDBLOCK) break;
    if (count < 0) {
      OnSocketError(-count);
      return;
    }
    ngtcp2_tstamp ts = Now();
    for (int i = 0; i < count && !FDone; ++i) {
      FStats.udp_bytes_received += FSocket.Length(i);
      int rv = ngtcp2_conn_read_pkt(FConn, &FPath, &info, FSocket.Packet(i), FSocket.Length(i), ts);
      if (rv != 0) {
        OnReadError(rv);
        return;
      }
    }
    ShutdownLater();
    // A batch shorter than the socket's batch size means the socket is empty for now; a full one
    // may have more waiting.
    if (size_t(count) < TQuicSocket::KBatch) break;
  }
  UnblockStreams();
}

// Maps an engine error on reading to a fail code and text for End. Draining means the peer already
// closed, so nothing is sent back.
void TQuicConnection::OnReadError(int ARv) {
  switch (ARv) {
    case NGTCP2_ERR_DRAINING:
      PeerClosed();
      return;
    case NGTCP2_ERR_DROP_CONN:
      End(NC_FAIL_NETWORK, "connection dropped");
      return;
    case NGTCP2_ERR_CRYPTO: {
      ngtcp2_connection_close_error error;
      ngtcp2_connection_close_error_set_transport_error_tls_alert(
          &error, ngtcp2_conn_get_tls_alert(FConn), nullptr, 0);
      // The close carries the TLS alert. Refused tells a verify_cert refusal from other TLS
      // failures, so the first reports "certificate" with NC_FAIL_CERTIFICATE.
      CloseWith(error);
      if (FTls.Refused()) {
        End(NC_FAIL_CERTIFICATE, "certificate");
      } else {
        char text[64];
        snprintf(text, sizeof text, "handshake failed: TLS alert %u",
                 unsigned(ngtcp2_conn_get_tls_alert(FConn)));
        End(NC_FAIL_PROTOCOL, text);
      }
      return;
    }
    case NGTCP2_ERR_CALLBACK_FAILURE:
      // When one of our callbacks recorded FPendingClose, the peer gets that application code and
      // the failure reads "protocol error" instead of the library's error text.
      if (FPendingClose) {
        CloseWithApp(FPendingCloseCode);
        End(NC_FAIL_PROTOCOL, "protocol error");
        return;
      }
      [[fallthrough]];
    default: {
      ngtcp2_connection_close_error error;
      ngtcp2_connection_close_error_set_transport_error_liberr(&error, ARv, nullptr, 0);
      CloseWith(error);
      End(NC_FAIL_PROTOCOL, std::string("handshake failed: ") + ngtcp2_strerror(ARv));
    }
  }
}

// The peer's code is shown in hex: application code 16 gives "refused by peer (application error
// 0x10)".
void TQuicConnection::PeerClosed() {
  ngtcp2_connection_close_error error;
  ngtcp2_conn_get_connection_close_error(FConn, &error);
  char text[96];
  const char* kind = error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION
                         ? "application"
                         : "transport";
  snprintf(text, sizeof text, "refused by peer (%s error 0x%llx)", kind,
           static_cast<unsigned long long>(error.error_code));
  End(NC_FAIL_REFUSED, text);
}

void TQuicConnection::OnExpiry() {
  ngtcp2_tstamp now = Now();
  if (now < ngtcp2_conn_get_expiry(FConn)) return;  // not due (the stats time is Round's)
  int rv = ngtcp2_conn_handle_expiry(FConn, now);
  if (rv == 0) return;
  // Both are time-outs and end the connection silently; any other error closes it with the library
  // code.
  if (rv == NGTCP2_ERR_IDLE_CLOSE || rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
    End(NC_FAIL_TIMEOUT, "timeout");
    return;
  }
  ngtcp2_connection_close_error error;
  ngtcp2_connection_close_error_set_transport_error_liberr(&error, rv, nullptr, 0);
  CloseWith(error);
  End(NC_FAIL_PROTOCOL, std::string("handshake failed: ") + ngtcp2_strerror(rv));
}

// The destroyed check comes first so that no callback of a destroyed handle runs. Commands queued
// before a disconnect request are applied before the close.
void TQuicConnection::Round() {
  if (FFront.Destroyed()) {
    CloseWithApp(KAppNoError);
    End(NC_FAIL_CANCELLED, "destroyed");
    return;
  }
  auto& callbacks = FFront.Callbacks();
  if (FFront.WakeupRequested() && callbacks.on_wakeup) {
    FFront.Report([&] { callbacks.on_wakeup(FFront.User()); });
  }
  // The next tick is one second after this one runs, so ticks follow the rounds. FFront.Stats adds
  // the dropped and queued counts to the fresh snapshot.
  if (FConnectedReported && callbacks.stats && Now() >= FNextStats) {
    FNextStats = Now() + NGTCP2_SECONDS;
    PublishStats();
    nc_stats stats;
    FFront.Stats(&stats);
    FFront.Report([&] { callbacks.stats(FFront.User(), &stats); });
  }
  ApplyCommands();
  if (FFront.DisconnectRequested()) {
    CloseWithApp(KAppNoError);
    End(NC_FAIL_CANCELLED, "cancelled");
    return;
  }
  // Reliable channels opened earlier get their streams only once the handshake is done.
  if (FHandshakeDone) OpenStreams();
  Flush();
  // Released bytes are handed back once per round, so waiting senders are notified at most once.
  if (FReleasedReliable || FReleasedUnreliable) {
    FFront.Release(FReleasedReliable, FReleasedUnreliable);
    FReleasedReliable = FReleasedUnreliable = 0;
  }
  PublishStats();
}

void TQuicConnection::Flush() {
  FWriteMore = false;
  // While a partial send waits in FTxPending nothing new is written, keeping packets in order.
  if (FDone || !FTxPending.empty()) return;
  ngtcp2_tstamp ts = Now();
  // The packet size is the smaller of the path's maximum and KMaxPacket.
  size_t packet = std::min(ngtcp2_conn_get_path_max_tx_udp_payload_size(FConn), KMaxPacket);
  // Packets per Flush: a quantum of 14520 bytes with 1452-byte packets gives 10, clamped to
  // 1..KMaxBatch.
  size_t most = std::clamp<size_t>(ngtcp2_conn_get_send_quantum(FConn) / packet, 1, KMaxBatch);
  size_t length = 0, segment = 0, count = 0, total = 0;
  uint8_t* buffer = FTxBuffer.data();
  for (;;) {
    if (total == most) {
      FWriteMore = true;  // a quantum went out; the rest after the next events
      break;
    }
    ngtcp2_ssize nwrite = WritePacket(buffer + length, packet, ts);
    if (nwrite < 0) {
      ngtcp2_connection_close_error error;
      ngtcp2_connection_close_error_set_transport_error_liberr(&error, int(nwrite), nullptr, 0);
      CloseWith(error);
      End(NC_FAIL_PROTOCOL, std::string("QUIC error: ") + ngtcp2_strerror(int(nwrite)));
      return;
    }
    if (nwrite == 0) break;
    ++total;
    // Runs of packets 1452, 1452, 1200 go as one batch with segment 1452, the short one last. With
    // 1200 then 1452, the 1200 packet is sent alone and the 1452 packet moved to the front to
    // start a new run.
    if (count > 0 && size_t(nwrite) > segment) {
      // Offload needs equal segments: send the run so far, keep this packet for the next.
      if (!SendBatch(buffer, length, segment)) return;
      memmove(buffer, buffer + length, size_t(nwrite));
      length = count = 0;
    }
    if (count == 0) segment = size_t(nwrite);
    length += size_t(nwrite);
    ++count;
    if (size_t(nwrite) < segment) {
      if (!SendBatch(buffer, length, segment)) return;
      length = count = 0;
    }
  }
  if (length > 0 && !SendBatch(buffer, length, segment)) return;
  // Reached only when every batch was sent whole; an early return leaves the transmit time
  // unchanged.
  ngtcp2_conn_update_pkt_tx_time(FConn, ts);
}

// A short send keeps the rest in FTxPending and asks for EPOLLOUT; returning false stops Flush,
// which writes no more until RetryPendingTx has emptied it.
bool TQuicConnection::SendBatch(const uint8_t* AData, size_t ALength, size_t ASegment) {
  long sent = FSocket.Send(AData, ALength, ASegment);
  if (sent < 0) {
    OnSocketError(int(-sent));
    return false;
  }
  FStats.udp_bytes_sent += uint64_t(sent);
  if (size_t(sent) < ALength) {
    // Copied out because AData lies in FTxBuffer, which the next Flush overwrites.
    FTxPending.assign(AData + sent, AData + ALength);
    FTxPendingSegment = ASegment;
    SetWritable(true);
    return false;
  }
  return true;
}

void TQuicConnection::RetryPendingTx() {
  if (FTxPending.empty()) {
    SetWritable(false);
    return;
  }
  long sent = FSocket.Send(FTxPending.data(), FTxPending.size(), FTxPendingSegment);
  if (sent < 0) {
    OnSocketError(int(-sent));
    return;
  }
  FStats.udp_bytes_sent += uint64_t(sent);
  // Only the sent prefix is removed; the rest keeps its segment size for the next retry.
  FTxPending.erase(FTxPending.begin(), FTxPending.begin() + sent);
  if (FTxPending.empty()) SetWritable(false);
}

// EPOLLOUT is asked for only while bytes wait; otherwise the writable socket would wake epoll on
// every pass.
void TQuicConnection::SetWritable(bool AWanted) {
  if (FWantWritable == AWanted) return;
  FWantWritable = AWanted;
  epoll_event ev{};
  ev.events = AWanted ? uint32_t(EPOLLIN | EPOLLOUT) : uint32_t(EPOLLIN);
  ev.data.u32 = KTagSocket;
  epoll_ctl(FEpoll, EPOLL_CTL_MOD, FSocket.Fd(), &ev);
}

void TQuicConnection::OnSocketError(int AErrno) {
  if (AErrno == ECONNREFUSED) {
    End(NC_FAIL_REFUSED, "connection refused");
  } else {
    End(NC_FAIL_NETWORK, std::string("network error: ") + strerror(AErrno));
  }
}

// Once the engine is closing or draining, no further close packet is written. The close is one
// send whose result is not checked.
void TQuicConnection::CloseWith(const ngtcp2_connection_close_error& AError) {
  if (ngtcp2_conn_is_in_closing_period(FConn) || ngtcp2_conn_is_in_draining_period(FConn)) return;
  uint8_t packet[KMaxPacket];
  ngtcp2_ssize n = ngtcp2_conn_write_connection_close(FConn, nullptr, nullptr, packet,
                                                      sizeof packet, &AError, Now());
  if (n > 0) FSocket.Send(packet, size_t(n), size_t(n));
}

void TQuicConnection::CloseWithApp(uint64_t ACode) {
  ngtcp2_connection_close_error error;
  ngtcp2_connection_close_error_set_application_error(&error, ACode, nullptr, 0);
  CloseWith(error);
}

// The first End wins: errors during shutdown leave the recorded code and text alone.
void TQuicConnection::End(int32_t ACode, std::string AText) {
  if (FDone) return;
  FDone = true;
  FFailCode = ACode;
  FFailText = std::move(AText);
}

// Nanoseconds to microseconds: 25000000 ns gives 25000 µs. A min_rtt of UINT64_MAX, before any
// sample, shows as 0.
void TQuicConnection::PublishStats() {
  ngtcp2_conn_stat stat;
  ngtcp2_conn_get_conn_stat(FConn, &stat);
  FStats.smoothed_rtt_us = stat.smoothed_rtt / NGTCP2_MICROSECONDS;
  FStats.min_rtt_us = stat.min_rtt == UINT64_MAX ? 0 : stat.min_rtt / NGTCP2_MICROSECONDS;
  FStats.cwnd_bytes = stat.cwnd;
  FStats.bytes_in_flight = stat.bytes_in_flight;
  FFront.PublishStats(FStats);
}

}  // namespace kvx::quic
