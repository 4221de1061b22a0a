/*
 * Runs one WebSocket client connection on a private io_context and thread. The constructor builds
 * a session for plain TCP or for TLS, posts its Start and starts the thread; Write and Close only
 * post work to that thread. The session chains asynchronous steps: resolve, connect, an optional
 * HTTP CONNECT through a proxy, the TLS handshake and the WebSocket handshake. Each completion
 * passes through Proceed, and once open the session reads messages continuously and pings on a
 * timer. Outgoing frames wait in a queue written one at a time, and events reach the sink on the
 * connection's thread.
 */
#include "comm/network/websocket/KVXWebSocketConnection.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <thread>

#include <openssl/ssl.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "comm/http/auth/KVXIdAuthentication.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "foundation/threads/KVXThreadBase.h"

namespace kvx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using std::chrono::milliseconds;

namespace {

// Hostile peers do not make us allocate more than this for one message.
constexpr size_t CReadMessageMax = 16 * 1024 * 1024;

struct TFrame {
  bool Text = false;
  TKVXBytes Data;
  std::shared_ptr<std::promise<void>> Done;  // set once written or dropped
};

// Resetting after set_value makes a second call on the same frame do nothing. This matters because
// Finish settles a frame whose write is still in flight, and OnWritten settles it again.
void Settle(TFrame& AFrame) {
  if (AFrame.Done) AFrame.Done->set_value();
  AFrame.Done.reset();
}

// The connection's steps. Everything below runs on the connection's thread.
class TSessionBase {
 public:
  virtual ~TSessionBase() = default;
  virtual void Start() = 0;
  virtual void Write(TFrame AFrame) = 0;
  virtual void Close() = 0;
};

template <class NextLayer>
class TSession : public TSessionBase, public std::enable_shared_from_this<TSession<NextLayer>> {
  // Any layer other than a bare tcp_stream is taken as TLS; this picks the constructor branch and
  // the TLS steps.
  static constexpr bool CTls = !std::is_same_v<NextLayer, beast::tcp_stream>;

 public:
  TSession(asio::io_context& AIo, TKVXWebSocketTarget ATarget, TKVXWebSocketEventSink ASink)
      : FTarget(std::move(ATarget)),
        FSink(std::move(ASink)),
        FResolver(AIo),
        FPingTimer(AIo),
        FPongTimer(AIo) {
    if constexpr (CTls) {
      FLayer = std::make_unique<TKVXClientSecureLayer>();
      SSL_CTX_up_ref(FLayer->GetContext());  // the asio context frees its handle
      FSslContext = std::make_unique<asio::ssl::context>(FLayer->GetContext());
      // FSslContext is declared before FWs, so it is destroyed after the stream that refers to it.
      FWs.emplace(AIo, *FSslContext);
    } else {
      FWs.emplace(AIo);
    }
  }

  void Start() override {
    // With a proxy, resolving and connecting go to the proxy; the target is named only in the
    // CONNECT request.
    const bool proxy = !FTarget.ProxyHost.empty();
    FResolver.async_resolve(
        proxy ? FTarget.ProxyHost : FTarget.Host,
        std::to_string(proxy ? FTarget.ProxyPort : FTarget.Port),
        [self = this->shared_from_this()](const error_code& AError,
                                          const tcp::resolver::results_type& AResults) {
          self->OnResolved(AError, AResults);
        });
  }

  void Write(TFrame AFrame) override {
    // A frame written before the handshake ends, or once closing starts, is dropped at once and
    // its waiter released.
    if (!FOpen || FClosing) {
      Settle(AFrame);
      return;
    }
    FQueue.push_back(std::move(AFrame));
    // Only one async_write may be outstanding. A write in flight picks up this frame from
    // OnWritten.
    if (!FWriting) WriteNext();
  }

  void Close() override {
    // Repeated Close calls, and Close after a failure, do nothing.
    if (FFinished || FClosing) return;
    FClosing = true;
    if (!FOpen) {
      Finish();  // still opening: nothing to tell
      return;
    }
    FPingTimer.cancel();
    FPongTimer.cancel();
    // Finish runs on the close's completion whatever its error, so the socket is shut only after
    // the close exchange ends or fails.
    FWs->async_close(websocket::close_code::normal,
                     [self = this->shared_from_this()](const error_code&) { self->Finish(); });
  }

 private:
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(*FWs); }

  // Whether a step's completion still matters; a failure while closing ends quietly.
  bool Proceed(const error_code& AError) {
    // Once finished, every late completion is dropped here, including those Finish cancelled.
    if (FFinished) return false;
    if (FClosing && AError) {
      Finish();
      return false;
    }
    return true;
  }

  void OnResolved(const error_code& AError, const tcp::resolver::results_type& AResults) {
    if (!Proceed(AError)) return;
    if (AError) return Fail("cannot resolve " + Where() + ": " + AError.message());
    // The expiry spans the whole connect over all resolved endpoints; when it passes, the connect
    // completes with a time-out error.
    Lowest().expires_after(milliseconds(FTarget.Timeouts.ConnectTimeout));
    Lowest().async_connect(AResults, [self = this->shared_from_this()](const error_code& AError,
                                                                       const tcp::endpoint&) {
      self->OnTcpConnected(AError);
    });
  }

  void OnTcpConnected(const error_code& AError) {
    if (!Proceed(AError)) return;
    if (AError) return Fail("cannot connect to " + Where() + ": " + AError.message());
    error_code ignored;
    // Nagle's delay is turned off so small frames and pings go out at once; failing to set it is
    // not fatal.
    Lowest().socket().set_option(tcp::no_delay(true), ignored);
    if (FTarget.ProxyHost.empty())
      AfterTunnel();
    else
      AskProxy();
  }

  std::string Where() const {
    return FTarget.ProxyHost.empty()
               ? FTarget.Host + ":" + std::to_string(FTarget.Port)
               : "proxy " + FTarget.ProxyHost + ":" + std::to_string(FTarget.ProxyPort);
  }

  void AskProxy() {
    const std::string authority = FTarget.Host + ":" + std::to_string(FTarget.Port);
    // CONNECT takes the authority form host:port as its target, in HTTP/1.1.
    FConnectRequest.emplace(http::verb::connect, authority, 11);
    FConnectRequest->set(http::field::host, authority);
    if (!FTarget.ProxyLogin.empty())
      FConnectRequest->set(http::field::proxy_authorization,
                           BasicAuthorizationValue(FTarget.ProxyLogin, FTarget.ProxyPassword));
    Lowest().expires_after(milliseconds(FTarget.Timeouts.ReadTimeout));
    http::async_write(Lowest(), *FConnectRequest,
                      [self = this->shared_from_this()](const error_code& AError, size_t) {
                        self->FConnectRequest.reset();  // it holds the credentials
                        self->OnProxyAsked(AError);
                      });
  }

  void OnProxyAsked(const error_code& AError) {
    if (!Proceed(AError)) return;
    if (AError) return Fail("cannot write to " + Where() + ": " + AError.message());
    FProxyAnswer.emplace();
    FProxyAnswer->skip(true);  // a CONNECT answer has no body
    Lowest().expires_after(milliseconds(FTarget.Timeouts.ReadTimeout));
    http::async_read(Lowest(), FReadBuffer, *FProxyAnswer,
                     [self = this->shared_from_this()](const error_code& AError, size_t) {
                       self->OnProxyAnswered(AError);
                     });
  }

  void OnProxyAnswered(const error_code& AError) {
    if (!Proceed(AError)) return;
    if (AError) return Fail("no answer from " + Where() + ": " + AError.message());
    const unsigned status = FProxyAnswer->get().result_int();
    FProxyAnswer.reset();
    if (status != 200)
      return Fail(Where() + " refused the tunnel: status " + std::to_string(status));
    // The next layers read from the socket, not from FReadBuffer, so bytes already buffered here
    // could never reach them.
    if (FReadBuffer.size() != 0) return Fail(Where() + " sent bytes ahead of the tunnel");
    AfterTunnel();
  }

  void AfterTunnel() {
    if constexpr (CTls) {
      SSL* ssl = FWs->next_layer().native_handle();
      // Gets the target host, not the proxy's, before the handshake starts.
      FLayer->PrepareConnection(ssl, Lowest().socket().native_handle(), FTarget.Host);
      Lowest().expires_after(milliseconds(FTarget.Timeouts.ReadTimeout));
      FWs->next_layer().async_handshake(
          asio::ssl::stream_base::client,
          [self = this->shared_from_this()](const error_code& AError) { self->OnTlsDone(AError); });
    } else {
      Handshake();
    }
  }

  void OnTlsDone(const error_code& AError) {
    if (!Proceed(AError)) return;
    if (AError) {
      std::string reason = AError.message();
      if constexpr (CTls) {
        const TKVXPeerVerdict verdict =
            TKVXClientSecureLayer::GetPeerVerdict(FWs->next_layer().native_handle());
        // Any rejection recorded by the secure layer replaces the library's error text with a
        // plainer reason.
        if (verdict.Rejection != TKVXPeerRejection::prNone)
          reason = "the server's certificate was refused";
      }
      return Fail("TLS handshake with " + FTarget.Host + " failed: " + reason);
    }
    Handshake();
  }

  void Handshake() {
    Lowest().expires_never();  // the WebSocket stream keeps its own time-outs from here
    websocket::stream_base::timeout timeouts{};
    // Only the handshake is timed. The stream's idle time-out and its own pings are off because
    // Ping and FPongTimer provide the heartbeat.
    timeouts.handshake_timeout = milliseconds(FTarget.Timeouts.ReadTimeout);
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    FWs->set_option(timeouts);
    FWs->read_message_max(CReadMessageMax);
    // Captures this rather than a shared pointer; the stream holding the callback belongs to the
    // session. Any pong, even an unsolicited one, clears the wait and cancels the deadline.
    FWs->control_callback([this](websocket::frame_type AKind, beast::string_view) {
      if (AKind != websocket::frame_type::pong) return;
      FAwaitingPong = false;
      FPongTimer.cancel();
    });
    // The Host header omits a default port: TLS on 443 sends the host alone, TLS on 8443 sends
    // host:8443.
    const bool defaultPort = FTarget.Port == (FTarget.UseTLS ? 443 : 80);
    const std::string host =
        defaultPort ? FTarget.Host : FTarget.Host + ":" + std::to_string(FTarget.Port);
    FWs->async_handshake(
        host, FTarget.Target,
        [self = this->shared_from_this()](const error_code& AError) { self->OnOpened(AError); });
  }

  void OnOpened(const error_code& AError) {
    if (!Proceed(AError)) return;
    if (AError)
      return Fail("WebSocket handshake with " + FTarget.Host + " failed: " + AError.message());
    // From here Write queues frames, Close sends a close frame, and Finish reports Closed.
    FOpen = true;
    FSink({TKVXWebSocketEventKind::Open, {}, {}});
    ReadNext();
    SchedulePing();
  }

  void ReadNext() {
    FWs->async_read(FReadBuffer, [self = this->shared_from_this()](
                                     const error_code& AError, size_t) { self->OnRead(AError); });
  }

  void OnRead(const error_code& AError) {
    if (FFinished) return;
    if (AError) {
      // A close from the peer, or any error once Close has started, ends without an Error event.
      if (AError == websocket::error::closed || FClosing) return Finish();
      return Fail("connection lost: " + AError.message());
    }
    const auto data = FReadBuffer.cdata();
    const auto* begin = static_cast<const uint8_t*>(data.data());
    if (FWs->got_text())
      FSink({TKVXWebSocketEventKind::Text, std::string(begin, begin + data.size()), {}});
    else
      FSink({TKVXWebSocketEventKind::Binary, {}, TKVXBytes(begin, begin + data.size())});
    // Emptied after each message so the next one starts at the buffer's beginning.
    FReadBuffer.consume(FReadBuffer.size());
    // Checked again because the sink ran in between.
    if (!FFinished) ReadNext();
  }

  void WriteNext() {
    FWriting = true;
    // The frame kind is set for each write, since it applies to the stream's next message.
    FWs->text(FQueue.front().Text);
    FWs->async_write(asio::buffer(FQueue.front().Data),
                     [self = this->shared_from_this()](const error_code& AError, size_t) {
                       self->OnWritten(AError);
                     });
  }

  void OnWritten(const error_code& AError) {
    // The front is the frame just written. After Finish, it is the in-flight frame that Finish
    // left queued.
    FWriting = false;
    if (!FQueue.empty()) {
      Settle(FQueue.front());
      FQueue.pop_front();
    }
    if (FFinished) return;
    if (AError) {
      if (!FClosing) Fail("write failed: " + AError.message());
      return;
    }
    if (!FQueue.empty()) WriteNext();
  }

  void SchedulePing() {
    FPingTimer.expires_after(milliseconds(FTarget.Timeouts.HeartbeatInterval));
    FPingTimer.async_wait([self = this->shared_from_this()](const error_code& AError) {
      // A cancelled timer reports an error, which ends the ping cycle.
      if (!AError) self->Ping();
    });
  }

  void Ping() {
    if (FFinished || FClosing) return;
    // The deadline of an unanswered ping is not moved by later ones.
    if (!FPinging && !FAwaitingPong) {
      FPinging = true;
      FAwaitingPong = true;
      FWs->async_ping({}, [self = this->shared_from_this()](const error_code& AError) {
        self->FPinging = false;
        if (AError && !self->FFinished && !self->FClosing)
          self->Fail("heartbeat failed: " + AError.message());
      });
      FPongTimer.expires_after(milliseconds(FTarget.Timeouts.HeartbeatTimeout));
      // A pong cancels this timer through the control callback, so only an uncancelled expiry
      // counts as no answer.
      FPongTimer.async_wait([self = this->shared_from_this()](const error_code& AError) {
        if (!AError && !self->FFinished && !self->FClosing)
          self->Fail("no answer to the heartbeat within " +
                     std::to_string(self->FTarget.Timeouts.HeartbeatTimeout) + " ms");
      });
    }
    // The timer is rearmed every interval, whether or not a ping went out.
    SchedulePing();
  }

  void Fail(const std::string& AText) {
    if (FFinished) return;
    // While closing, failures go unreported, so the sink sees at most one Error.
    if (!FClosing) FSink({TKVXWebSocketEventKind::Error, AText, {}});
    FClosing = true;
    Finish();
  }

  // The end, once: everything is cancelled; Closed when the connection had opened.
  void Finish() {
    if (FFinished) return;
    FFinished = true;
    FResolver.cancel();
    FPingTimer.cancel();
    FPongTimer.cancel();
    error_code ignored;
    // Closing the socket makes pending reads and writes complete with errors, which the FFinished
    // checks then drop.
    Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().socket().close(ignored);
    for (TFrame& frame : FQueue) Settle(frame);
    // While a write is in flight, its buffer is still in use, so the queue stays until OnWritten
    // pops the front.
    if (!FWriting) FQueue.clear();
    const bool wasOpen = FOpen;
    FOpen = false;
    // Closed only follows Open. A connection that never opened ends with an Error alone, or
    // silently if it was closed while opening.
    if (wasOpen) FSink({TKVXWebSocketEventKind::Closed, {}, {}});
  }

  const TKVXWebSocketTarget FTarget;
  const TKVXWebSocketEventSink FSink;
  std::unique_ptr<TKVXClientSecureLayer> FLayer;    // TLS only
  std::unique_ptr<asio::ssl::context> FSslContext;  // TLS only
  std::optional<websocket::stream<NextLayer>> FWs;
  tcp::resolver FResolver;
  asio::steady_timer FPingTimer;
  asio::steady_timer FPongTimer;
  beast::flat_buffer FReadBuffer;
  std::optional<http::request<http::empty_body>> FConnectRequest;
  std::optional<http::response_parser<http::empty_body>> FProxyAnswer;
  std::deque<TFrame> FQueue;
  bool FOpen = false;
  bool FClosing = false;
  bool FFinished = false;
  bool FWriting = false;
  bool FPinging = false;
  bool FAwaitingPong = false;
};

}  // namespace

struct TKVXWebSocketConnection::TState {
  asio::io_context Io;
  // Keeps Io.run from returning while nothing is pending, until the destructor resets the guard.
  asio::executor_work_guard<asio::io_context::executor_type> Work{asio::make_work_guard(Io)};
  std::shared_ptr<TSessionBase> Session;
  std::thread Thread;
  std::atomic<std::thread::id> ThreadId;  // set by the thread itself before it runs anything
};

TKVXWebSocketConnection::TKVXWebSocketConnection(TKVXWebSocketTarget ATarget,
                                                 TKVXWebSocketEventSink ASink)
    : FState(std::make_shared<TState>()) {
  if (ATarget.UseTLS)
    FState->Session = std::make_shared<TSession<beast::ssl_stream<beast::tcp_stream>>>(
        FState->Io, std::move(ATarget), std::move(ASink));
  else
    FState->Session = std::make_shared<TSession<beast::tcp_stream>>(FState->Io, std::move(ATarget),
                                                                    std::move(ASink));
  // Posted rather than called, so Start runs on the connection's thread like every other session
  // step.
  asio::post(FState->Io, [session = FState->Session] { session->Start(); });
  // The thread keeps the state: the last reference may go on the thread itself.
  FState->Thread = std::thread([state = FState] {
    // Stored before run, so OnOwnThread is right in any handler.
    state->ThreadId = std::this_thread::get_id();
    SetCurrentThreadName("WebSocket");
    state->Io.run();
  });
}

TKVXWebSocketConnection::~TKVXWebSocketConnection() {
  Close();
  FState->Work.reset();
  // When the last reference goes on the connection's own thread, as from a sink callback, a join
  // would wait on itself. The thread is detached instead, and its lambda's copy of FState keeps Io
  // and Session alive while it runs.
  if (OnOwnThread())
    FState->Thread.detach();
  else
    FState->Thread.join();
}

void TKVXWebSocketConnection::Write(bool AText, TKVXBytes AData, bool AWait) {
  TFrame frame{AText, std::move(AData), nullptr};
  std::future<void> written;
  // Waiting on the connection's thread would block the very loop that must write the frame, so no
  // promise is made there.
  if (AWait && !OnOwnThread()) {
    frame.Done = std::make_shared<std::promise<void>>();
    written = frame.Done->get_future();
  }
  asio::post(FState->Io, [session = FState->Session, frame = std::move(frame)]() mutable {
    session->Write(std::move(frame));
  });
  // Returns once the frame is written or dropped, including when the session is closing or
  // finished.
  if (written.valid()) written.wait();
}

void TKVXWebSocketConnection::Close() {
  // Does not wait; the session's steps, and Finish, run later on its thread.
  asio::post(FState->Io, [session = FState->Session] { session->Close(); });
}

bool TKVXWebSocketConnection::OnOwnThread() const {
  // ThreadId holds no thread's id until the thread stores its own, so a call before that returns
  // false.
  return std::this_thread::get_id() == FState->ThreadId;
}

}  // namespace kvx
