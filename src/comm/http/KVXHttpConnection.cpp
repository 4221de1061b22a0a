/*
 * Runs one client HTTP/1.x connection over Boost.Asio on a private single-threaded io_context,
 * which the calling thread drives. Each operation starts asynchronously and is pumped by
 * TImpl::Run until its completion handler runs or the deadline on the injected clock passes; on a
 * time-out it is cancelled and drained. WithStream lets the same read and write code serve the
 * plain socket and, after StartTLS, the TLS stream over it. ReadHead creates the Beast parser and
 * may leave surplus bytes in Buffer; ReadBody, ReadSome and IsConnected take those read-ahead
 * bytes before touching the socket. Shutdown and Abort may come from other threads and reach the
 * connection through FdLock, Fd, Aborted and a posted wake-up.
 */
#include "comm/http/KVXHttpConnection.h"

#include <errno.h>
#include <sys/socket.h>

#include <openssl/ssl.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "comm/http/KVXHttpBodySink.h"
#include "comm/http/KVXHttpContentCoding.h"
#include "comm/http/KVXIdExceptions.h"
#include "comm/tls/KVXClientSecureLayer.h"

namespace kvx {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

// Caps the response head at 64 KiB; a longer head fails the parser and goes through Raise as an
// invalid response.
constexpr uint32_t KVXMaxHeadBytes = 65536;
// Size of the one piece buffer that both raw and decoded body reads fill; also the fixed slack
// added to the wire bound in ReadBodyBytes.
constexpr size_t KVXBodyPiece = 262144;

std::string_view View(boost::beast::string_view AText) { return {AText.data(), AText.size()}; }

// These errors count as the peer ending the stream: orderly EOF, a message cut short, a TLS close
// without close_notify, and reset or broken connections. ReadRaw accepts them as the end of an
// unsized body; elsewhere Raise turns them into EIdConnClosedGracefully.
bool IsClosedByPeer(const error_code& AError) {
  return AError == asio::error::eof || AError == http::error::end_of_stream ||
         AError == http::error::partial_message || AError == asio::ssl::error::stream_truncated ||
         AError == asio::error::connection_reset || AError == asio::error::broken_pipe;
}

// Maps an Asio or Beast error to the library's exceptions in priority order: peer close first,
// then any Beast HTTP parse error (found by comparing categories with a sample code), then an
// OpenSSL error, and last a generic socket error carrying the numeric code.
[[noreturn]] void Raise(const error_code& AError) {
  if (IsClosedByPeer(AError)) throw EIdConnClosedGracefully();
  if (AError.category() == http::make_error_code(http::error::bad_version).category())
    throw EIdException("Invalid HTTP response: " + AError.message());
  if (AError.category() == asio::error::get_ssl_category())
    throw EIdOSSLUnderlyingCryptoError("TLS failure: " + AError.message(),
                                       TKVXTLSFailureReason::tfrOther);
  throw EIdSocketError(AError.value(), AError.message());
}

// Turns the secure layer's verdict on the peer into the reason carried by
// EIdOSSLUnderlyingCryptoError; any other rejection, including none, becomes tfrOther.
TKVXTLSFailureReason ReasonOf(TKVXPeerRejection ARejection) {
  switch (ARejection) {
    case TKVXPeerRejection::prChainOrHost:
      return TKVXTLSFailureReason::tfrChainOrHost;
    case TKVXPeerRejection::prPinMismatch:
      return TKVXTLSFailureReason::tfrPinMismatch;
    default:
      return TKVXTLSFailureReason::tfrOther;
  }
}

}  // namespace

// State of one connection. Tls wraps a reference to Socket and uses TlsContext, and both are
// declared before it, so they are destroyed after it.
struct TKVXHttpConnection::TImpl {
  TKVXPtr<IKVXClock> Clock;
  // Shared so that the clock's wake handler can hold a weak reference and stop posting once the
  // connection is gone.
  std::shared_ptr<asio::io_context> Io = std::make_shared<asio::io_context>(1);
  tcp::resolver Resolver{*Io};
  tcp::socket Socket{*Io};
  std::unique_ptr<asio::ssl::context> TlsContext;
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> Tls;
  boost::beast::flat_buffer Buffer;  // bytes read ahead of what the caller took
  // Recreated for each response by ReadHead, and dropped by Close or when a plain body is handed
  // to ReadRaw; ReadBodyBytes treats its absence as no body left.
  std::optional<http::response_parser<http::buffer_body>> Parser;
  std::unique_ptr<char[]> Piece = std::make_unique<char[]>(KVXBodyPiece);
  // The open socket's descriptor for Shutdown from other threads; changed under FdLock.
  std::mutex FdLock;
  // -1 while no socket is open; Shutdown acts only on a value of 0 or more.
  int Fd = -1;
  // Set by Abort and never cleared; Run checks it before starting and on every loop turn.
  std::atomic<bool> Aborted{false};

  // Called after a connect or attach, so that Shutdown from another thread reaches the new
  // descriptor.
  void PublishFd() {
    std::lock_guard lock(FdLock);
    Fd = Socket.is_open() ? Socket.native_handle() : -1;
  }

  explicit TImpl(TKVXPtr<IKVXClock> AClock) : Clock(std::move(AClock)) {
    if (Clock->IsManual()) {
      // A manual clock wakes the waiting thread when it moves, so deadlines are re-checked.
      std::weak_ptr<asio::io_context> io = Io;
      // The handler is registered under this pointer, so the destructor removes exactly this
      // registration; the empty posted handler only makes a blocked run_one return.
      Clock->SetWakeHandler(this, [io] {
        if (auto alive = io.lock()) asio::post(*alive, [] {});
      });
    }
  }
  ~TImpl() {
    if (Clock->IsManual()) Clock->SetWakeHandler(this, nullptr);
  }

  // ECANCELED separates an abort from time-outs and peer errors for callers that look at the code.
  [[noreturn]] static void RaiseAborted() {
    throw EIdSocketError(ECANCELED, "The connection was aborted");
  }

  // Starts the operation (AStart gets the completion to call with its error) and runs the
  // loop until it completed or ATimeoutMs passed on the clock; then the operation is cancelled
  // and false returned once its handler ran.
  // With AProgress, the time-out counts from the last tick written there (idle time).
  // After Abort it raises at once (a wait in progress is woken and cancelled first).
  template <class Start>
  bool Run(Start&& AStart, int ATimeoutMs, error_code& AError, uint32_t* AProgress = nullptr) {
    if (Aborted) RaiseAborted();
    bool finished = false;
    const uint32_t start = Clock->TickCount();
    if (AProgress) *AProgress = start;
    // The completion only records the error and the flag, both captured by reference to this stack
    // frame; this is why Run must not return before it has run.
    AStart([&finished, &AError](const error_code& ec) {
      AError = ec;
      finished = true;
    });
    const bool manual = Clock->IsManual();
    // Needed because an earlier run may have left the context stopped after it ran out of work.
    Io->restart();
    while (!finished && !Aborted) {
      const uint32_t from = AProgress ? *AProgress : start;
      // Unsigned subtraction and then a signed cast keep elapsed time right across tick-counter
      // wraparound. Example: ATimeoutMs 5000, from 4294967000, now 700 gives elapsed 996 and left
      // 4004.
      const int32_t left = ATimeoutMs - int32_t(Clock->TickCount() - from);
      if (left <= 0) break;
      // A manual clock moves only when the test advances it, so run_one blocks without a real
      // deadline and relies on the wake handler's post to re-check.
      if (manual)
        Io->run_one();
      else
        Io->run_one_for(std::chrono::milliseconds(left));
    }
    if (finished) return true;
    error_code ignored;
    // Cancelling both the resolver and the socket covers whichever is pending; TLS operations run
    // on Socket, so they are cancelled too.
    Resolver.cancel();
    Socket.cancel(ignored);
    // The cancelled handler must still run before returning, because it writes to finished and
    // AError on this stack frame.
    Io->restart();
    while (!finished) Io->run_one();
    // An abort takes precedence over reporting a time-out.
    if (Aborted) RaiseAborted();
    return false;
  }

  template <class F>
  void WithStream(F&& AFunction) {
    if (Tls)
      AFunction(*Tls);
    else
      AFunction(Socket);
  }
};

// A null clock falls back to the process-wide system clock.
TKVXHttpConnection::TKVXHttpConnection(TKVXPtr<IKVXClock> AClock)
    : FImpl(std::make_unique<TImpl>(AClock ? std::move(AClock) : GlobalSystemClock())) {}

TKVXHttpConnection::~TKVXHttpConnection() { Close(); }

void TKVXHttpConnection::Connect(const std::string& AHost, uint16_t APort, int ATimeoutMs) {
  // Closing first discards any earlier socket, TLS state, parser and read-ahead bytes.
  Close();
  TImpl& d = *FImpl;
  const uint32_t start = d.Clock->TickCount();
  tcp::resolver::results_type endpoints;
  error_code ec;
  // An address needs no resolver (whose first use starts a thread).
  const auto address = asio::ip::make_address(AHost, ec);
  if (!ec) {
    endpoints = tcp::resolver::results_type::create(tcp::endpoint(address, APort), AHost,
                                                    std::to_string(APort));
  } else if (!d.Run(
                 [&](auto done) {
                   d.Resolver.async_resolve(AHost, std::to_string(APort),
                                            [&endpoints, done](const error_code& e, auto results) {
                                              // The results are copied out before done runs,
                                              // because Run stops waiting as soon as done has set
                                              // finished.
                                              endpoints = results;
                                              done(e);
                                            });
                 },
                 ATimeoutMs, ec)) {
    throw EIdConnectTimeout();
  } else if (ec) {
    Raise(ec);
  }
  // The connect gets what is left of the same budget. Example: ATimeoutMs 3000 and a 2600 ms
  // lookup leave 400; std::max keeps at least 1 ms, so an overrun lookup still gets a brief
  // connect attempt.
  const int left = ATimeoutMs - int32_t(d.Clock->TickCount() - start);
  if (!d.Run(
          [&](auto done) {
            asio::async_connect(d.Socket, endpoints,
                                [done](const error_code& e, const tcp::endpoint&) { done(e); });
          },
          std::max(left, 1), ec)) {
    Close();
    throw EIdConnectTimeout();
  }
  if (ec) {
    Close();
    Raise(ec);
  }
  d.PublishFd();
}

void TKVXHttpConnection::StartTLS(TKVXClientSecureLayer& ALayer, const std::string& ACheckHostName,
                                  int ATimeoutMs) {
  TImpl& d = *FImpl;
  // The Asio context takes ownership of the OpenSSL context it wraps and frees it when destroyed,
  // so an extra reference is taken for it and the layer keeps its own.
  SSL_CTX_up_ref(ALayer.GetContext());
  d.TlsContext = std::make_unique<asio::ssl::context>(ALayer.GetContext());
  d.Tls = std::make_unique<asio::ssl::stream<tcp::socket&>>(d.Socket, *d.TlsContext);
  ALayer.PrepareConnection(d.Tls->native_handle(), d.Socket.native_handle(), ACheckHostName);
  error_code ec;
  if (!d.Run(
          [&](auto done) {
            d.Tls->async_handshake(asio::ssl::stream_base::client,
                                   [done](const error_code& e) { done(e); });
          },
          ATimeoutMs, ec)) {
    Close();
    throw EIdConnectTimeout();
  }
  if (ec) {
    // The verdict is read before Close, which destroys the TLS stream and its SSL object.
    const TKVXPeerVerdict verdict = TKVXClientSecureLayer::GetPeerVerdict(d.Tls->native_handle());
    const TKVXTLSFailureReason reason = ReasonOf(verdict.Rejection);
    Close();
    // A peer that just hangs up without a specific verification verdict gets a fixed message
    // instead of Asio's error text.
    if (IsClosedByPeer(ec) && reason == TKVXTLSFailureReason::tfrOther)
      throw EIdOSSLUnderlyingCryptoError("TLS handshake failed: connection closed",
                                         TKVXTLSFailureReason::tfrOther);
    throw EIdOSSLUnderlyingCryptoError("TLS handshake failed: " + ec.message(), reason);
  }
}

void TKVXHttpConnection::AttachSocket(int AFd) {
  Close();
  // Adopted as IPv4 whatever the descriptor's family.
  FImpl->Socket.assign(tcp::v4(), AFd);
  FImpl->PublishFd();
}

void TKVXHttpConnection::Shutdown() {
  TImpl& d = *FImpl;
  std::lock_guard lock(d.FdLock);
  // Held under FdLock, so Close cannot close the descriptor in between.
  if (d.Fd >= 0) ::shutdown(d.Fd, SHUT_RDWR);
}

void TKVXHttpConnection::Abort() {
  TImpl& d = *FImpl;
  d.Aborted = true;
  // The post wakes a Run blocked in run_one or run_one_for; Shutdown then makes pending socket
  // operations complete with an error.
  asio::post(*d.Io, [] {});  // wakes the waiting thread, which sees the flag
  Shutdown();
}

bool TKVXHttpConnection::IsTLS() const { return FImpl->Tls != nullptr; }

bool TKVXHttpConnection::IsConnected() {
  TImpl& d = *FImpl;
  if (!d.Socket.is_open()) return false;
  // Read-ahead bytes mean data is waiting, so the connection counts as alive without a peek.
  if (d.Buffer.size() > 0) return true;
  char byte;
  // A one-byte peek that neither blocks nor consumes: 0 means the peer closed; EAGAIN, EWOULDBLOCK
  // or EINTR mean open and idle; any other error closes.
  const ssize_t n = ::recv(d.Socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    Close();
    return false;
  }
  return true;
}

void TKVXHttpConnection::Close() {
  TImpl& d = *FImpl;
  error_code ignored;
  if (d.Socket.is_open()) {
    // Fd is cleared under the lock before the close, so a concurrent Shutdown never acts on a
    // descriptor number that may be reused.
    std::lock_guard lock(d.FdLock);
    d.Fd = -1;
    d.Socket.shutdown(tcp::socket::shutdown_both, ignored);
    d.Socket.close(ignored);
  }
  d.Tls.reset();
  d.TlsContext.reset();
  d.Parser.reset();
  d.Buffer.clear();
}

void TKVXHttpConnection::Write(std::string_view AData, int ATimeoutMs) {
  TImpl& d = *FImpl;
  if (!d.Socket.is_open()) throw EIdConnClosedGracefully();
  error_code ec;
  const bool done = d.Run(
      [&](auto finish) {
        d.WithStream([&](auto& stream) {
          // async_write completes only when all of AData is written or an error occurs; AData
          // stays valid because Run waits for completion.
          asio::async_write(stream, asio::buffer(AData.data(), AData.size()),
                            [finish](const error_code& e, size_t) { finish(e); });
        });
      },
      ATimeoutMs, ec);
  // Part of the data may already be sent, so the connection is closed rather than reused.
  if (!done) {
    Close();
    throw EIdSocketError(ETIMEDOUT, "Write timed out");
  }
  if (ec) {
    Close();
    Raise(ec);
  }
}

bool TKVXHttpConnection::ReadHead(TKVXHttpResponse& AResponse, int ATimeoutMs, bool ANoBody) {
  TImpl& d = *FImpl;
  AResponse.Clear();
  if (!d.Socket.is_open()) throw EIdConnClosedGracefully();
  // Each response gets a fresh parser; Buffer is kept, so bytes read ahead after the previous
  // message are parsed first.
  d.Parser.emplace();
  d.Parser->header_limit(KVXMaxHeadBytes);
  // The body's bound is its sink's (ReadBody); Boost 1.74 compares a missing limit wrongly.
  d.Parser->body_limit(std::numeric_limits<std::uint64_t>::max());
  // skip tells the parser that no body follows the answer to a HEAD request, even with a
  // Content-Length.
  if (ANoBody) d.Parser->skip(true);
  // Lets a time-out tell an idle connection (nothing new, nothing parsed) from a head cut off
  // midway.
  const size_t before = d.Buffer.size();
  error_code ec;
  const bool done = d.Run(
      [&](auto finish) {
        d.WithStream([&](auto& stream) {
          http::async_read_header(stream, d.Buffer, *d.Parser,
                                  [finish](const error_code& e, size_t) { finish(e); });
        });
      },
      ATimeoutMs, ec);
  if (!done) {
    // Only a wait with no input at all returns false and leaves the connection open.
    if (d.Buffer.size() == before && !d.Parser->got_some()) return false;
    Close();
    throw EIdReadTimeout();
  }
  if (ec) {
    Close();
    Raise(ec);
  }
  const auto& head = d.Parser->get();
  AResponse.ResponseCode = int(head.result_int());
  // Any version other than 1.0 is reported as 1.1.
  AResponse.Version = head.version() == 10 ? "1.0" : "1.1";
  AResponse.ResponseText =
      fmt::format("HTTP/{} {} {}", AResponse.Version, AResponse.ResponseCode, View(head.reason()));
  for (const auto& field : head)
    AResponse.RawHeaders.Add(View(field.name_string()), View(field.value()));
  AResponse.KeepAlive = head.keep_alive();
  if (auto length = d.Parser->content_length()) AResponse.ContentLength = int64_t(*length);
  return true;
}

// Reads a plain body into ABody through the piece buffer: ALength bytes, or up to the peer's
// close. Each read waits at most ATimeoutMs for its next byte.
void TKVXHttpConnection::ReadRaw(TKVXHttpBodySink& ABody, const std::optional<uint64_t>& ALength,
                                 int ATimeoutMs) {
  TImpl& d = *FImpl;
  // Without a length, left starts at the maximum, so the loop ends only on a peer close or an
  // error.
  uint64_t left = ALength.value_or(std::numeric_limits<uint64_t>::max());
  // Lets the sink reject an announced size past its bound before any byte is read.
  if (ALength) ABody.CheckAnnounced(*ALength);
  // Bytes read ahead with the head come first.
  const size_t ahead = size_t(std::min<uint64_t>(d.Buffer.size(), left));
  ABody.Append(std::string_view(static_cast<const char*>(d.Buffer.data().data()), ahead));
  d.Buffer.consume(ahead);
  left -= ahead;
  while (left > 0) {
    const size_t want = size_t(std::min<uint64_t>(KVXBodyPiece, left));
    error_code ec;
    uint32_t progress = 0;
    size_t got = 0;
    const bool done = d.Run(
        [&](auto finish) {
          d.WithStream([&](auto& stream) {
            asio::async_read(
                stream, asio::buffer(d.Piece.get(), want),
                [&progress, &d, want](const error_code& e, size_t n) -> size_t {
                  if (e) return 0;
                  if (n > 0) progress = d.Clock->TickCount();
                  return want - n;
                },
                [finish, &got](const error_code& e, size_t n) {
                  got = n;
                  finish(e);
                });
          });
        },
        ATimeoutMs, ec, &progress);
    if (!done) {
      Close();
      throw EIdReadTimeout();
    }
    // Bytes received before an error are kept, which the peer-close end below relies on.
    ABody.Append(std::string_view(d.Piece.get(), got));
    left -= got;
    // With no length, a peer close is the normal end of the body; with a length it is raised as an
    // early close.
    if (ec && !ALength && IsClosedByPeer(ec)) {
      Close();
      return;
    }
    if (ec) {
      Close();
      Raise(ec);
    }
  }
}

void TKVXHttpConnection::ReadBody(const TKVXHttpResponse& AResponse, TKVXHttpBodySink& ABody,
                                  int ATimeoutMs) {
  // Only the too-large case is closed here, because the inner paths throw it without closing and
  // the stream is left mid-body.
  try {
    ReadBodyBytes(AResponse, ABody, ATimeoutMs);
  } catch (const EIdHTTPBodyTooLarge&) {
    Close();
    throw;
  }
}

void TKVXHttpConnection::ReadBodyBytes(const TKVXHttpResponse& AResponse, TKVXHttpBodySink& ABody,
                                       int ATimeoutMs) {
  TImpl& d = *FImpl;
  // No parser means no head was read or the body went to ReadRaw; is_done covers bodiless answers
  // and HEAD.
  if (!d.Parser || d.Parser->is_done()) return;
  TKVXContentDecoder decoder(AResponse.RawHeaders.Values("Content-Encoding"));
  if (decoder.IsIdentity() && !d.Parser->chunked()) {
    // Plain bodies go from the socket through the piece buffer into the content.
    const auto length = d.Parser->content_length();
    // Dropping the parser first makes a later ReadBody return at once.
    d.Parser.reset();
    ReadRaw(ABody, length ? std::optional<uint64_t>(*length) : std::nullopt, ATimeoutMs);
    return;
  }
  // The bytes on the wire may not pass the bound by more than a compression's overhead.
  const uint64_t room = ABody.Room();
  // The wire bound is the sink's room plus 1/64 of it plus one piece, capped so the sum cannot
  // overflow. Example: room 1048576 gives 1048576 + 16384 + 262144 = 1327104; a room near 2^64
  // gives 2^64−1.
  const uint64_t wire = room + std::min<uint64_t>(room / 64 + KVXBodyPiece,
                                                  std::numeric_limits<uint64_t>::max() - room);
  if (auto length = d.Parser->content_length(); length && *length > wire)
    throw EIdHTTPBodyTooLarge(ABody.Maximum());
  d.Parser->body_limit(wire);
  while (!d.Parser->is_done()) {
    auto& body = d.Parser->get().body();
    // buffer_body writes into Piece and leaves size holding the unused space, so KVXBodyPiece −
    // size is the number of body bytes produced.
    body.data = d.Piece.get();
    body.size = KVXBodyPiece;
    error_code ec;
    const bool done = d.Run(
        [&](auto finish) {
          d.WithStream([&](auto& stream) {
            http::async_read(stream, d.Buffer, *d.Parser,
                             [finish](const error_code& e, size_t) { finish(e); });
          });
        },
        ATimeoutMs, ec);
    if (!done) {
      Close();
      throw EIdReadTimeout();
    }
    // need_buffer only means the piece is full; the loop passes it to the decoder and reads again.
    if (ec == http::error::need_buffer) ec = {};
    if (ec == http::error::body_limit) throw EIdHTTPBodyTooLarge(ABody.Maximum());
    if (ec) {
      Close();
      Raise(ec);
    }
    // The decoded bytes go to the sink, whose own bound can also raise EIdHTTPBodyTooLarge.
    decoder.Feed(std::string_view(d.Piece.get(), KVXBodyPiece - body.size), ABody);
  }
  decoder.Finish();
}

size_t TKVXHttpConnection::ReadSome(void* ABuffer, size_t ASize, int ATimeoutMs) {
  TImpl& d = *FImpl;
  if (ASize == 0) return 0;
  // Read-ahead bytes are served first without touching the socket, even when the socket is already
  // closed.
  if (d.Buffer.size() > 0) {
    const size_t n = std::min(ASize, d.Buffer.size());
    std::memcpy(ABuffer, d.Buffer.data().data(), n);
    d.Buffer.consume(n);
    return n;
  }
  if (!d.Socket.is_open()) throw EIdConnClosedGracefully();
  error_code ec;
  size_t got = 0;
  const bool done = d.Run(
      [&](auto finish) {
        d.WithStream([&](auto& stream) {
          stream.async_read_some(asio::buffer(ABuffer, ASize),
                                 [finish, &got](const error_code& e, size_t n) {
                                   got = n;
                                   finish(e);
                                 });
        });
      },
      ATimeoutMs, ec);
  // A time-out raises without closing the connection.
  if (!done) throw EIdReadTimeout();
  if (ec) {
    Close();
    Raise(ec);
  }
  return got;
}

size_t TKVXHttpConnection::ReadAheadSize() const { return FImpl->Buffer.size(); }

}  // namespace kvx
