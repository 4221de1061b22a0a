/*
 * Serves one file over HTTP on a loopback port from a thread of its own. TKVXHttpFileServer gets a
 * port from the free-binding finder; TServer then binds an acceptor there and runs its io_context
 * on its thread. Each accepted socket becomes a TFileSession that reads one request head, ignores
 * it, and writes the file, or a 404, with keep-alive off. Stop posts the acceptor close onto that
 * thread, joins it, and only then releases the port.
 */
#include "comm/http/KVXHttpFileServerImpl.h"

#include <chrono>
#include <optional>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr int CPortMin = 10000;
constexpr int CPortMax = 50000;
// The session's stream expires after this long, which bounds the wait for the request head.
constexpr auto CRequestTimeout = std::chrono::seconds(5);

std::string ContentType(const std::string& APath) {
  static constexpr std::pair<const char*, const char*> types[] = {
      {".pac", "application/x-ns-proxy-autoconfig"},
      {".dat", "application/x-ns-proxy-autoconfig"},
      {".js", "application/javascript"},
      {".txt", "text/plain"},
      {".htm", "text/html"},
      {".html", "text/html"},
      {".xml", "text/xml"},
  };
  // A dot counts as an extension only if no '/' follows it, so a dotted directory name does not.
  // Example: "/srv/proxy.PAC" gives the proxy type; "/srv/a.b/file" gives octet-stream.
  const size_t dot = APath.rfind('.');
  if (dot != std::string::npos && APath.find('/', dot) == std::string::npos)
    for (const auto& [extension, type] : types)
      if (SameTextAscii(APath.substr(dot), extension)) return type;
  return "application/octet-stream";
}

// One connection: its request is read (and not looked at), then the file goes out.
class TFileSession : public std::enable_shared_from_this<TFileSession> {
 public:
  TFileSession(tcp::socket ASocket, const std::string& AFilePath)
      : FStream(std::move(ASocket)), FFilePath(AFilePath) {}

  void Run() {
    FParser.header_limit(8 * 1024);
    // An expired stream cancels the read; the handler then does nothing, and the session and its
    // socket are released.
    FStream.expires_after(CRequestTimeout);
    http::async_read_header(FStream, FBuffer, FParser,
                            [self = shared_from_this()](beast::error_code e, size_t) {
                              if (!e) self->Answer();
                            });
  }

 private:
  void Answer() {
    beast::error_code ec;
    http::file_body::value_type file;
    // The file is opened again for each request, so changes to it are served without a restart.
    file.open(FFilePath.c_str(), beast::file_mode::scan, ec);
    if (ec) {
      FNotFound.emplace(http::status::not_found, 11);
      FNotFound->keep_alive(false);
      FNotFound->prepare_payload();
      Send(*FNotFound);
      return;
    }
    // Responses live in members because async_write reads from them until it completes.
    FFile.emplace(http::status::ok, 11);
    FFile->set(http::field::content_type, ContentType(FFilePath));
    FFile->body() = std::move(file);
    FFile->keep_alive(false);
    FFile->prepare_payload();
    Send(*FFile);
  }

  template <class Response>
  void Send(Response& AResponse) {
    http::async_write(FStream, AResponse, [self = shared_from_this()](beast::error_code, size_t) {
      beast::error_code ignored;
      // After the write, whether it succeeded or not, only the send side is shut down; the socket
      // closes when the last reference to the session goes.
      self->FStream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  beast::tcp_stream FStream;
  const std::string FFilePath;
  beast::flat_buffer FBuffer;
  http::request_parser<http::empty_body> FParser;
  std::optional<http::response<http::file_body>> FFile;
  std::optional<http::response<http::empty_body>> FNotFound;
};

}  // namespace

struct TKVXHttpFileServer::TServer {
  asio::io_context Io;
  tcp::acceptor Acceptor{Io};
  std::thread Thread;
  const std::string FilePath;

  explicit TServer(std::string AFilePath) : FilePath(std::move(AFilePath)) {}

  bool Activate(int APort) {
    beast::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), uint16_t(APort));
    Acceptor.open(endpoint.protocol(), ec);
    if (!ec) Acceptor.bind(endpoint, ec);
    if (!ec) Acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      UtilsLogWarning(nullptr, "Local file server not started on port %d: %s", APort, ec.message());
      Acceptor.close(ec);
      return false;
    }
    Accept();
    // Io.run keeps going while an accept is pending and returns after Deactivate's stop.
    Thread = std::thread([this] { Io.run(); });
    return true;
  }

  void Deactivate() {
    // The close runs on the server thread, where the acceptor is used, and stop ends run so that
    // the join returns.
    asio::post(Io, [this] {
      beast::error_code ignored;
      Acceptor.close(ignored);
      Io.stop();
    });
    if (Thread.joinable()) Thread.join();
  }

  void Accept() {
    Acceptor.async_accept([this](beast::error_code e, tcp::socket ASocket) {
      if (e) return;  // closed by Deactivate
      // Each session owns its socket, and the next accept is queued at once, so connections are
      // served concurrently on the one thread.
      std::make_shared<TFileSession>(std::move(ASocket), FilePath)->Run();
      Accept();
    });
  }
};

TKVXHttpFileServer::TKVXHttpFileServer(std::string AFilePath)
    : FFilePath(std::move(AFilePath)), FFreeBindingFinder(NewFreeBindingFinder()) {
  FFreeBindingFinder->SetPortMin(CPortMin);
  FFreeBindingFinder->SetPortMax(CPortMax);
}

TKVXHttpFileServer::~TKVXHttpFileServer() { Stop(); }

void TKVXHttpFileServer::Start() {
  if (FRunning) return;
  // The finder's answer counts as failure unless it lies within the configured range.
  FPort = FFreeBindingFinder->AcquireAvailablePort(IP());
  if (FPort >= CPortMin && FPort <= CPortMax) {
    FHttpServer = std::make_unique<TServer>(FFilePath);
    FRunning = FHttpServer->Activate(FPort);
  }
  if (!FRunning) {
    FHttpServer.reset();
    // A port that was obtained but could not be bound is handed back.
    if (FPort > 0) FFreeBindingFinder->ReleasePort(IP(), FPort);
    FPort = 0;
  }
}

void TKVXHttpFileServer::Stop() {
  if (!FRunning) return;
  // The server thread is joined before the port is released.
  FHttpServer->Deactivate();
  FHttpServer.reset();
  FRunning = false;
  FFreeBindingFinder->ReleasePort(IP(), FPort);
  FPort = 0;
}

TKVXPtr<IKVXHttpFileServer> NewHttpFileServer(const std::string& AFilePath) {
  return MakeKVX<TKVXHttpFileServer>(AFilePath);
}

}  // namespace kvx
