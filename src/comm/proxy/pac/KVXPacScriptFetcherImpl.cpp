/*
 * Fetches a PAC script over plain HTTP or HTTPS with Boost.Beast, blocking the caller until the
 * exchange ends. FetchScript picks a route by scheme. An https URL goes to the injected fetcher
 * when there is one. Otherwise ParseTarget checks the URL and Exchange runs one GET on a private
 * io_context, with FetchHttps adding a TLS handshake through TKVXClientSecureLayer. Errors come
 * back as text in AError and are logged once, by FetchScript, with the URL passed through
 * UrlForLog and never the body.
 */
#include "comm/proxy/pac/KVXPacScriptFetcher.h"

#include <chrono>
#include <optional>

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "comm/proxy/KVXProxyListText.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Nothing that could end a request line or a header field early.
bool PlainText(const std::string& AText) {
  // Rejects space, every control byte below it and DEL; bytes of 0x80 and above pass, so only
  // ASCII separators and controls are caught.
  for (const unsigned char c : AText)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

// Where a script URL points, checked before anything goes on the wire.
struct TTarget {
  std::string Host;
  std::string Port;
  std::string HostField;
  std::string Path;
};

// Fills ATarget from AURL and gives false with a reason when the host is empty, or when the host
// or the rebuilt path holds a byte that PlainText refuses.
bool ParseTarget(const std::string& AURL, const char* ADefaultPort, TTarget& ATarget,
                 std::string& AError) {
  const TIdURI uri(AURL);
  if (uri.Host.empty() || !PlainText(uri.Host)) {
    AError = "no usable host";
    return false;
  }
  ATarget.Host = uri.Host;
  // Without a port in the URL, the scheme default ("80" or "443") is dialled and the Host header
  // carries the bare host; with one, both use it.
  ATarget.Port = uri.Port.empty() ? ADefaultPort : uri.Port;
  ATarget.HostField = uri.Port.empty() ? uri.Host : uri.Host + ":" + uri.Port;
  // The request target is path plus document, then a query joined by "?" only when one is present.
  ATarget.Path = uri.Path + uri.Document;
  if (!uri.Params.empty()) ATarget.Path += "?" + uri.Params;
  if (!PlainText(ATarget.Path)) {
    AError = "path with blanks or control characters";
    return false;
  }
  return true;
}

// One GET over AStream (plain, or TLS over ATcp), under one deadline for connect, handshake,
// request and answer. AHandshake runs after the connection is made (nothing for plain HTTP).
template <class Stream, class Handshake>
bool Exchange(asio::io_context& AIo, beast::tcp_stream& ATcp, Stream& AStream,
              const TTarget& ATarget, int ATimeoutMs, size_t AMaxBytes, Handshake&& AHandshake,
              std::string& AScript, std::string& AError) {
  beast::error_code ec;
  tcp::resolver resolver(AIo);
  // Resolution is synchronous and happens before the deadline is armed on the next line.
  const auto endpoints = resolver.resolve(ATarget.Host, ATarget.Port, ec);
  if (ec) {
    AError = "host not resolved: " + ec.message();
    return false;
  }
  ATcp.expires_after(std::chrono::milliseconds(ATimeoutMs));
  http::request<http::empty_body> request(http::verb::get, ATarget.Path, 11);
  request.set(http::field::host, ATarget.HostField);
  request.set(http::field::connection, "close");
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Caps the header at 16 KiB and the body at AMaxBytes, so an oversized answer ends the read with
  // an error instead of growing the string.
  parser.header_limit(16 * 1024);
  parser.body_limit(AMaxBytes);
  std::optional<beast::error_code> outcome;  // set when the exchange ends
  const auto finish = [&outcome](beast::error_code AError) { outcome = AError; };

  // Each step starts the next from its completion handler, and every failure goes to finish.
  // Handlers capture locals by reference, which holds because AIo.run below returns only once no
  // handler is left.
  ATcp.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) {
    if (e) return finish(e);
    AHandshake([&](beast::error_code e1) {
      if (e1) return finish(e1);
      http::async_write(AStream, request, [&](beast::error_code e2, size_t) {
        if (e2) return finish(e2);
        // The header first: Boost 1.74 skips the body limit for a Content-Length body that a
        // single eager read parses together with its header.
        http::async_read_header(AStream, buffer, parser, [&](beast::error_code e3, size_t) {
          if (e3) return finish(e3);
          // A response that is complete after its header, such as one with Content-Length 0, needs
          // no body read.
          if (parser.is_done()) return finish(beast::error_code());
          http::async_read(AStream, buffer, parser,
                           [&](beast::error_code e4, size_t) { finish(e4); });
        });
      });
    });
  });
  AIo.run();
  // outcome stays empty if run ends without any handler reaching finish; both that and a set error
  // code give false.
  if (!outcome || *outcome) {
    AError = outcome ? outcome->message() : "no answer";
    return false;
  }
  const auto& response = parser.get();
  // Any status but 200 fails, so redirects are not followed.
  if (response.result_int() != 200) {
    AError = "status " + std::to_string(response.result_int());
    return false;
  }
  // A second size check on the parsed body, alongside the parser's own limit.
  if (response.body().size() > AMaxBytes) {
    AError = "larger than " + std::to_string(AMaxBytes) + " bytes";
    return false;
  }
  AScript = response.body();
  return true;
}

bool FetchHttp(const std::string& AURL, int ATimeoutMs, size_t AMaxBytes, std::string& AScript,
               std::string& AError) {
  TTarget target;
  if (!ParseTarget(AURL, "80", target, AError)) return false;
  asio::io_context io;
  beast::tcp_stream stream(io);
  // Plain HTTP has no handshake: the continuation is called at once with success.
  return Exchange(
      io, stream, stream, target, ATimeoutMs, AMaxBytes,
      [](auto&& AThen) { AThen(beast::error_code()); }, AScript, AError);
}

// Over the TLS layer of all HTTP traffic: its context, its peer check and pins.
bool FetchHttps(const std::string& AURL, int ATimeoutMs, size_t AMaxBytes, std::string& AScript,
                std::string& AError) {
  TTarget target;
  if (!ParseTarget(AURL, "443", target, AError)) return false;
  TKVXClientSecureLayer layer;
  // Without this extra reference, destroying the asio context would release the reference the
  // layer itself still relies on.
  SSL_CTX_up_ref(layer.GetContext());  // the asio context below owns one reference
  asio::ssl::context context(layer.GetContext());
  asio::io_context io;
  beast::ssl_stream<beast::tcp_stream> stream(io, context);
  const bool ok = Exchange(
      io, beast::get_lowest_layer(stream), stream, target, ATimeoutMs, AMaxBytes,
      [&](auto&& AThen) {
        // Runs after the TCP connect, when the socket descriptor exists; the layer sets up the SSL
        // handle for this host before the client handshake starts.
        layer.PrepareConnection(stream.native_handle(),
                                int(beast::get_lowest_layer(stream).socket().native_handle()),
                                target.Host);
        stream.async_handshake(asio::ssl::stream_base::client,
                               [AThen](beast::error_code e) { AThen(e); });
      },
      AScript, AError);
  if (!ok) {
    // On failure the layer's verdict on the peer certificate is read, and a refusal adds the
    // OpenSSL verify error to the message.
    const TKVXPeerVerdict verdict = TKVXClientSecureLayer::GetPeerVerdict(stream.native_handle());
    if (verdict.Rejection != TKVXPeerRejection::prNone)
      AError += " (server certificate refused, verify error " +
                std::to_string(verdict.OpenSSLError) + ")";
  }
  return ok;
}

class TKVXPacScriptFetcher : public TKVXInterfacedObject, public IKVXPacScriptFetcher {
 public:
  TKVXPacScriptFetcher(TKVXPtr<IKVXPacScriptFetcher> AHttpsFetcher, int ATimeoutMs)
      : FHttpsFetcher(std::move(AHttpsFetcher)), FTimeoutMs(ATimeoutMs) {}

  bool FetchScript(const std::string& AURL, size_t AMaxBytes, std::string& AScript) override {
    // AScript starts empty on every path, including the delegated one.
    AScript.clear();
    const bool secure = StartsTextAscii(AURL, "https://");
    // The delegate gets https URLs whole: FTimeoutMs does not apply to them and nothing is logged
    // here for them.
    if (secure && FHttpsFetcher) return FHttpsFetcher->FetchScript(AURL, AMaxBytes, AScript);
    if (!secure && !StartsTextAscii(AURL, "http://")) {
      UtilsLogWarning(this, "PAC script not fetched: not an http URL (%s)", DescribeForLog(AURL));
      return false;
    }
    std::string error;
    const bool ok = secure ? FetchHttps(AURL, FTimeoutMs, AMaxBytes, AScript, error)
                           : FetchHttp(AURL, FTimeoutMs, AMaxBytes, AScript, error);
    if (!ok) {
      AScript.clear();
      UtilsLogWarning(this, "PAC script %s not fetched: %s", UrlForLog(AURL), error);
    }
    return ok;
  }

 private:
  TKVXPtr<IKVXPacScriptFetcher> FHttpsFetcher;
  const int FTimeoutMs;
};

}  // namespace

TKVXPtr<IKVXPacScriptFetcher> NewPacScriptFetcher(TKVXPtr<IKVXPacScriptFetcher> AHttpsFetcher,
                                                  int ATimeoutMs) {
  return MakeKVX<TKVXPacScriptFetcher>(std::move(AHttpsFetcher), ATimeoutMs);
}

}  // namespace kvx
