#pragma once
// The HTTP/1.x client under the proxy manager: requests direct, through a proxy, or through a
// CONNECT tunnel and then TLS (the server checked for the request's host, not the proxy's);
// whole requests or the head alone; the response head within a time-out (interim 100 answers
// skipped); bodies by length, chunked or to the close, gzip and deflate decoded, each within the
// bound its caller set; redirects followed (never from https to http, and credentials and bodies
// never to another origin); a connection reused only when both sides kept it alive.
// Authentication goes through the classes of KVXHttpAuthentication.h and the virtual steps
// below. After a response head the connection is a byte stream (ReadBytes, WriteBytes).
// Used by one thread at a time; all of its I/O runs on that thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/http/KVXHttpHeaders.h"
#include "comm/http/auth/KVXHttpAuthentication.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

class TKVXClientSecureLayer;
class TKVXHttpConnection;

// How a response is taken: follow a redirect, done, unclassifiable, or answer a challenge.
enum class TKVXHttpWhatsNext { wnGoToURL, wnJustExit, wnDontKnow, wnReadAndGo, wnAuthRequest };

struct TKVXHttpRequest {
  std::string Method = "GET";
  std::string URL;
  std::string ProtocolVersion = "1.1";  // "1.0" or "1.1"
  // Empty values are not sent.
  std::string Accept = "*/*";
  std::string AcceptEncoding = "gzip, deflate";
  std::string UserAgent;
  std::string Connection = "keep-alive";
  std::string ProxyConnection;
  std::string Pragma;
  std::string CacheControl;
  std::string ContentType;
  // -1: from the body (none for a request without one); else sent as it is.
  int64_t ContentLength = -1;
  TKVXHttpHeaders CustomHeaders;
  // Credentials for the server (401).
  std::string Username;
  TKVXSecureString Password;
  bool BasicByDefault = false;
  TKVXPtr<IKVXHttpAuthentication> Authentication;
};

struct TKVXHttpProxyParams {
  std::string ProxyServer;  // empty: direct connections
  int ProxyPort = 0;
  std::string ProxyUsername;
  TKVXSecureString ProxyPassword;
  bool BasicByDefault = false;
  TKVXPtr<IKVXHttpAuthentication> Authentication;
};

class TKVXHttpClient {
 public:
  TKVXHttpClient();
  virtual ~TKVXHttpClient();
  TKVXHttpClient(const TKVXHttpClient&) = delete;
  TKVXHttpClient& operator=(const TKVXHttpClient&) = delete;

  static constexpr uint64_t CDefaultMaxResponseBytes = 32 << 20;
  // What a proxy's own answer (a refused CONNECT, a 407) or a redirect may carry as its body.
  static constexpr uint64_t CMaxSideBodyBytes = 64 << 10;

  int ConnectTimeout = 10000;  // ms, connection, CONNECT tunnel and TLS handshake
  int ReadTimeout = 30000;     // ms, each read of a response
  bool HandleRedirects = true;
  int RedirectMaximum = 15;
  // The bound of a response body (an error status's included), decoded; callers set theirs.
  // Past it the request fails with EIdHTTPBodyTooLarge.
  uint64_t MaxResponseBytes = CDefaultMaxResponseBytes;
  // An error status (400 and above, a redirect not followed, a 401 or 407 not answered) raises
  // EIdHTTPProtocolException unless NoProtocolErrorException is set: it is then an answer like
  // any other, whose body reaches the content only with WantProtocolErrorContent.
  bool NoProtocolErrorException = false;
  bool WantProtocolErrorContent = false;

  TKVXHttpRequest& Request() { return FRequest; }
  TKVXHttpResponse& Response() { return FResponse; }
  TKVXHttpProxyParams& ProxyParams() { return FProxyParams; }
  // The TLS layer of https connections; owned.
  void SetIOHandler(std::unique_ptr<TKVXClientSecureLayer> ALayer);
  TKVXClientSecureLayer* IOHandler() const { return FIOHandler.get(); }
  // Deadlines and round trips; the system clock unless set (before the first request).
  virtual void SetClock(TKVXPtr<IKVXClock> AClock);
  const TKVXPtr<IKVXClock>& Clock() const { return FClock; }

  // GET; an error status raises EIdHTTPProtocolException after its body was read. No memory
  // failure escapes: it closes the connection and raises EIdException.
  std::string Get(const std::string& AURL);
  void Get(const std::string& AURL, std::string& AResponseContent);
  void Post(const std::string& AURL, const std::string& ABody, std::string& AResponseContent);
  void Put(const std::string& AURL, const std::string& ABody, std::string& AResponseContent);
  void Patch(const std::string& AURL, const std::string& ABody, std::string& AResponseContent);
  void Delete(const std::string& AURL, std::string& AResponseContent);
  void Options(const std::string& AURL, std::string& AResponseContent);
  void Trace(const std::string& AURL, std::string& AResponseContent);
  // The head alone: no content is read.
  void Head(const std::string& AURL);

  virtual bool Connected();
  void Disconnect();
  // Any thread: a read or write blocked on the connection returns at once.
  void ShutdownConnection();
  // Any thread, for good: what the client is waiting for (a connect included) and everything it
  // does later fails at once.
  void AbortConnection();

  // The connection as a byte stream once a response head was read: read-ahead bytes first.
  size_t ReadBytes(void* ABuffer, size_t ASize, int ATimeoutMs);
  void WriteBytes(std::string_view AData);

 protected:
  // One request and its follow-ups (redirects, challenges); AContent receives the body.
  virtual void DoRequest(const std::string& AMethod, const std::string& AURL,
                         const std::string* ABody, std::string* AContent);
  // Called before each connection is chosen for AURL: where proxies are decided.
  virtual void BeforeConnect(const std::string& AURL) {}
  // The class answering a 407 (or 401); AProposed is the first registered one the challenges
  // name. An empty result makes the request fail with the challenge.
  virtual TKVXAuthClass SelectProxyAuthorization(const TKVXAuthClass& AProposed,
                                                 const std::vector<std::string>& AChallenges) {
    return AProposed;
  }
  virtual TKVXAuthClass SelectAuthorization(const TKVXAuthClass& AProposed,
                                            const std::vector<std::string>& AChallenges) {
    return AProposed;
  }
  // The authentication object needs credentials; true (handled) when it has them now.
  virtual bool ProxyAuthorization(IKVXHttpAuthentication& AAuthentication) { return false; }
  virtual bool Authorization(IKVXHttpAuthentication& AAuthentication) { return false; }
  // After a response was classified; AContentStart is the size of AContent before its body.
  virtual TKVXHttpWhatsNext ResponseStep(TKVXHttpWhatsNext ANext, std::string* AContent,
                                         size_t AContentStart) {
    return ANext;
  }
  // Every answer of a proxy itself (CONNECT answers, 407).
  virtual void ProxyAnswered(const TKVXHttpResponse& AResponse) {}
  virtual void DoOnDisconnected() {}
  // True when requests through a proxy tunnel with CONNECT even for http URLs.
  virtual bool TunnelThroughProxy() { return false; }

  // The steps of a request, for descendants that drive exchanges themselves.
  void ConnectForRequest();  // for Request().URL: proxy, CONNECT and TLS as needed
  // The request head (and ABody when given) on the connection.
  void WriteRequest(const std::string* ABody);
  // The next final response head (interim 100 answers skipped); false when nothing arrived.
  bool ReadResponseHead(int ATimeoutMs);
  // Reads the body and classifies the response: challenges are answered (wnAuthRequest when
  // the request should go again), redirects prepared (wnGoToURL), error statuses raised (or
  // taken as the answer, NoProtocolErrorException).
  TKVXHttpWhatsNext ProcessResponse(std::string* AContent);
  int FRedirectCount = 0;

 private:
  struct TRoute {
    std::string Host;  // the target
    uint16_t Port = 0;
    bool TLS = false;
    std::string ProxyHost;  // empty: direct
    uint16_t ProxyPort = 0;
    bool Tunnel = false;
    bool operator==(const TRoute&) const = default;
  };
  TRoute RouteFor(const std::string& AURL);
  void EstablishTunnel(const TRoute& ARoute);
  std::string BuildRequestHead(const TRoute& ARoute, const std::string* ABody);
  bool HandleAuthentication(bool AProxy, const std::string& AMethod, const std::string& AUri,
                            const std::string& ABody);
  std::string ProxyAuthorizationValue(const std::string& AMethod, const std::string& AUri,
                                      const std::string& ABody);
  // Raises the error status, or (NoProtocolErrorException) takes it as the answer.
  TKVXHttpWhatsNext ProtocolError(std::string ABody, std::string* AContent);
  // The body of an answer the request fails with (AProxy: the proxy's own, with its small bound).
  std::string ReadErrorBody(bool AProxy);
  void ReadBody(std::string* AContent, uint64_t AMaximum);
  // Before a redirect is followed: refuses (with the redirect's status) one from https to
  // anything else, or one that would carry ABodyFollows to another origin; for another origin
  // the request's credentials stay behind (held, and given back when the request ends).
  void CheckRedirect(const std::string& ATo, bool ABodyFollows);
  void DoRequestSteps(const std::string& AMethod, const std::string& AURL, const std::string* ABody,
                      std::string* AContent);

  TKVXHttpRequest FRequest;
  TKVXHttpResponse FResponse;
  TKVXHttpProxyParams FProxyParams;
  std::unique_ptr<TKVXClientSecureLayer> FIOHandler;
  TKVXPtr<IKVXClock> FClock;
  std::unique_ptr<TKVXHttpConnection> FConnection;
  TRoute FRoute;
  // The open connection may carry another request: neither side asked to close it.
  bool FReusable = false;
  std::string FRedirectURL;
  // The request's credentials while a redirect to another origin goes without them.
  struct THeldCredentials {
    TKVXPtr<IKVXHttpAuthentication> Authentication;
    bool BasicByDefault = false;
    std::string Username;
    TKVXSecureString Password;
    TKVXHttpHeaders CustomHeaders;
  };
  std::optional<THeldCredentials> FHeldCredentials;
  std::string FRequestBody;  // of the request being answered, for the challenges
};

// The URL a Location value designates from ABase: absolute, scheme-relative or a path.
std::string ResolveLocation(const std::string& ABase, const std::string& ALocation);
// AURL without user information and fragment, for log lines.
std::string URLForLog(const std::string& AURL);

}  // namespace kvx
