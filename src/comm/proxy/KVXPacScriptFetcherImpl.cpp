/*
 * Fetches a PAC script by URL. https goes to an injected fetcher when one is given, plain http is
 * fetched here with Beast, and any other scheme is refused. Each call runs one synchronous
 * exchange on a private io_context, bounded by one deadline, a 16 KiB header limit and the
 * caller's body limit. A failure is logged with the URL stripped of its user part.
 */
#include "comm/proxy/KVXPacScriptFetcher.h"

#include <chrono>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "comm/proxy/KVXProxyListText.h"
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
  // Bytes are compared unsigned, so bytes above 0x7F pass: "a b" fails at the space, while UTF-8
  // host bytes are accepted.
  for (const unsigned char c : AText)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

class TKVXPacScriptFetcher : public TKVXInterfacedObject, public IKVXPacScriptFetcher {
 public:
  TKVXPacScriptFetcher(TKVXPtr<IKVXPacScriptFetcher> AHttpsFetcher, int ATimeoutMs)
      : FHttpsFetcher(std::move(AHttpsFetcher)), FTimeoutMs(ATimeoutMs) {}

  bool FetchScript(const std::string& AURL, size_t AMaxBytes, std::string& AScript) override {
    AScript.clear();
    if (StartsTextAscii(AURL, "https://")) {
      if (FHttpsFetcher) return FHttpsFetcher->FetchScript(AURL, AMaxBytes, AScript);
      UtilsLogWarning(this, "PAC script %s not fetched: no TLS layer for https scripts",
                      UrlForLog(AURL));
      return false;
    }
    if (!StartsTextAscii(AURL, "http://")) {
      UtilsLogWarning(this, "PAC script not fetched: not an http URL (%s)", DescribeForLog(AURL));
      return false;
    }
    std::string error;
    const bool ok = FetchHttp(AURL, AMaxBytes, AScript, error);
    if (!ok) {
      AScript.clear();
      UtilsLogWarning(this, "PAC script %s not fetched: %s", UrlForLog(AURL), error);
    }
    return ok;
  }

 private:
  bool FetchHttp(const std::string& AURL, size_t AMaxBytes, std::string& AScript,
                 std::string& AError) {
    const TIdURI uri(AURL);
    if (!PlainText(uri.Host) || uri.Host.empty()) {
      AError = "no usable host";
      return false;
    }
    const std::string port = uri.Port.empty() ? "80" : uri.Port;
    std::string target = uri.Path + uri.Document;
    if (target.empty()) target = "/";
    if (!uri.Params.empty()) target += "?" + uri.Params;
    if (!PlainText(target)) {
      AError = "path with blanks or control characters";
      return false;
    }

    // Each call has its own io_context, and the handlers below run only inside io.run() on this
    // thread, so capturing locals by reference stays valid until run returns.
    asio::io_context io;
    beast::error_code ec;
    tcp::resolver resolver(io);
    // Name resolution is synchronous and comes before the deadline is set.
    const auto endpoints = resolver.resolve(uri.Host, port, ec);
    if (ec) {
      AError = "host not resolved: " + ec.message();
      return false;
    }
    // One deadline for the whole exchange: connect, request and answer.
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::milliseconds(FTimeoutMs));
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, uri.Port.empty() ? uri.Host : uri.Host + ":" + uri.Port);
    request.set(http::field::connection, "close");
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(AMaxBytes);
    std::optional<beast::error_code> outcome;  // set when the exchange ends
    const auto finish = [&outcome](beast::error_code AError) { outcome = AError; };

    // The chain connect, write, header and body ends in exactly one finish call on every path;
    // when the deadline passes, the pending step finishes with a timeout error.
    stream.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) {
      if (e) return finish(e);
      http::async_write(stream, request, [&](beast::error_code e2, size_t) {
        if (e2) return finish(e2);
        // The header first: Boost 1.74 skips the body limit for a Content-Length body that a
        // single eager read parses together with its header.
        http::async_read_header(stream, buffer, parser, [&](beast::error_code e3, size_t) {
          if (e3) return finish(e3);
          // After the header, a response whose body is already complete or absent, such as
          // Content-Length 0, needs no second read.
          if (parser.is_done()) return finish(beast::error_code());
          http::async_read(stream, buffer, parser,
                           [&](beast::error_code e4, size_t) { finish(e4); });
        });
      });
    });
    io.run();
    // outcome stays empty only if io.run returns without the chain having called finish; a set,
    // non-zero code is a failed exchange.
    if (!outcome || *outcome) {
      AError = outcome ? outcome->message() : "no answer";
      return false;
    }
    const auto& response = parser.get();
    // Only 200 is accepted and redirects are not followed, so a 302 to another PAC location fails
    // with "status 302".
    if (response.result_int() != 200) {
      AError = "status " + std::to_string(response.result_int());
      return false;
    }
    // The size is checked again after parsing, so no body over AMaxBytes is returned, whichever
    // read filled it.
    if (response.body().size() > AMaxBytes) {
      AError = "larger than " + std::to_string(AMaxBytes) + " bytes";
      return false;
    }
    AScript = response.body();
    return true;
  }

  TKVXPtr<IKVXPacScriptFetcher> FHttpsFetcher;
  int FTimeoutMs;
};

}  // namespace

TKVXPtr<IKVXPacScriptFetcher> NewPacScriptFetcher(TKVXPtr<IKVXPacScriptFetcher> AHttpsFetcher,
                                                  int ATimeoutMs) {
  return MakeKVX<TKVXPacScriptFetcher>(std::move(AHttpsFetcher), ATimeoutMs);
}

}  // namespace kvx
