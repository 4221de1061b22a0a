/*
 * Runs HTTP/1.x exchanges: DoRequest wraps DoRequestSteps, which loops through connect, write,
 * read head and classify until ProcessResponse and ResponseStep yield something other than a
 * redirect, a challenge or wnReadAndGo. ConnectForRequest reuses the open connection only when the
 * freshly computed TRoute equals FRoute and FReusable holds. Otherwise it reconnects, tunnels with
 * CONNECT and starts TLS as the route needs. FResponse, FRoute, FReusable and FRequestBody are
 * state shared by these steps, so WriteRequest must precede ReadResponseHead, which must precede
 * ProcessResponse. Redirects to another origin park the credentials in FHeldCredentials, and the
 * request's scope gives them back.
 */
#include "comm/http/KVXHttpClient.h"

#include <fmt/format.h>

#include <algorithm>

#include "comm/http/KVXHttpBodySink.h"
#include "comm/http/KVXHttpConnection.h"
#include "comm/http/KVXIdExceptions.h"
#include "comm/http/auth/KVXIdAuthentication.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {
namespace {

// Lowers ASCII only, independent of any locale; bytes outside A–Z, UTF-8 included, pass through
// unchanged.
std::string LowerAscii(std::string AText) {
  for (char& c : AText)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return AText;
}

// Any scheme other than exactly "https" gets 80; every caller lowers the scheme first, so "HTTPS"
// still maps to 443.
uint16_t DefaultPort(const std::string& AScheme) { return AScheme == "https" ? 443 : 80; }

// Parses digit by digit, so signs, spaces and letters all fail. The range test runs before each
// multiply, keeping the value at most 655359 and never overflowing int.
uint16_t PortOf(const TIdURI& AUri, const std::string& AScheme) {
  if (AUri.Port.empty()) return DefaultPort(AScheme);
  int port = 0;
  for (char c : AUri.Port) {
    if (c < '0' || c > '9' || port > 65535) throw EIdException("Invalid port in URL");
    port = port * 10 + (c - '0');
  }
  // Catches what the loop lets through: "0" or "00" here, and "70000", whose digits pass the loop
  // (7000 was still within range before the last one).
  if (port < 1 || port > 65535) throw EIdException("Invalid port in URL");
  return uint16_t(port);
}

// The Host value names the port only when it differs from the scheme's default: https with port
// 8443 gives "host:8443", with 443 just the host.
std::string Authority(const std::string& AHost, uint16_t APort, const std::string& AScheme) {
  return APort == DefaultPort(AScheme) ? HostForURL(AHost)
                                       : HostForURL(AHost) + ":" + std::to_string(APort);
}

// scheme://host:port, the default port written: what a redirect may not leave with credentials.
std::string OriginOf(const TIdURI& AUri) {
  const std::string scheme = LowerAscii(AUri.Protocol);
  return scheme + "://" + LowerAscii(AUri.Host) + ":" +
         (AUri.Port.empty() ? std::to_string(DefaultPort(scheme)) : AUri.Port);
}

// Example: Path "/a/", Document "b", Params "x=1" gives "/a/b?x=1"; an empty path becomes "/".
std::string OriginForm(const TIdURI& AUri) {
  std::string target = (AUri.Path.empty() ? "/" : AUri.Path) + AUri.Document;
  if (!AUri.Params.empty()) target += "?" + AUri.Params;
  return target;
}

// Request text comes from callers and from servers (redirects): line breaks or NUL would let it
// add fields or requests of its own.
void CheckFieldText(std::string_view AText) {
  // The explicit length 3 keeps the NUL in the set, which a plain literal would end at; the
  // message gives only the length, keeping the text out of it.
  if (AText.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw EIdException(
        fmt::format("Invalid character in a request field ({} characters)", AText.size()));
}

// The request lets the server keep the connection: no "close", and HTTP/1.1 or an explicit
// keep-alive.
bool RequestKeepsAlive(const TKVXHttpRequest& ARequest) {
  // "close" wins over everything; HTTP/1.0 keeps alive only with an explicit keep-alive, both
  // compared case-insensitively.
  if (SameTextAscii(ARequest.Connection, "close")) return false;
  return ARequest.ProtocolVersion == "1.1" || SameTextAscii(ARequest.Connection, "keep-alive");
}

void AddField(std::string& AHead, std::string_view AName, std::string_view AValue) {
  // An empty value drops the whole field, which keeps unset properties and absent credentials off
  // the wire; names are checked too, as custom names come from callers.
  if (AValue.empty()) return;
  CheckFieldText(AName);
  CheckFieldText(AValue);
  AHead.append(AName).append(": ").append(AValue).append("\r\n");
}

}  // namespace

std::string ResolveLocation(const std::string& ABase, const std::string& ALocation) {
  // A location with a scheme is used as it stands.
  if (ALocation.find("://") != std::string::npos) return ALocation;
  const TIdURI base(ABase);
  const std::string scheme = LowerAscii(base.Protocol);
  if (ALocation.rfind("//", 0) == 0) return scheme + ":" + ALocation;
  std::string origin = scheme + "://" + HostForURL(base.Host);
  if (!base.Port.empty()) origin += ":" + base.Port;
  if (!ALocation.empty() && ALocation[0] == '/') return origin + ALocation;
  // Otherwise the location joins the base's directory path, not its document or query: path "/a/"
  // with "c" gives origin + "/a/c".
  return origin + (base.Path.empty() ? "/" : base.Path) + ALocation;
}

// Rebuilt from scheme, host, port and origin form, so user information never reaches a log; text
// without a scheme is only cut at its first '#'.
std::string URLForLog(const std::string& AURL) {
  const TIdURI uri(AURL);
  if (uri.Protocol.empty()) return AURL.substr(0, AURL.find('#'));
  std::string result = uri.Protocol + "://" + HostForURL(uri.Host);
  if (!uri.Port.empty()) result += ":" + uri.Port;
  return result + OriginForm(uri);
}

// FClock is declared before FConnection, so it is initialised first and the connection is built on
// it.
TKVXHttpClient::TKVXHttpClient()
    : FClock(GlobalSystemClock()), FConnection(std::make_unique<TKVXHttpConnection>(FClock)) {}

TKVXHttpClient::~TKVXHttpClient() = default;

// Closing first makes the next request reconnect and start TLS with the new layer.
void TKVXHttpClient::SetIOHandler(std::unique_ptr<TKVXClientSecureLayer> ALayer) {
  FConnection->Close();
  FIOHandler = std::move(ALayer);
}

void TKVXHttpClient::SetClock(TKVXPtr<IKVXClock> AClock) {
  KVX_ASSERT(AClock, "clk");
  FConnection.reset();  // its wake handler belongs to the old clock
  FClock = std::move(AClock);
  FConnection = std::make_unique<TKVXHttpConnection>(FClock);
  // FRoute described the destroyed connection; clearing it keeps reuse checks tied to the new one.
  FRoute = {};
}

std::string TKVXHttpClient::Get(const std::string& AURL) {
  std::string content;
  Get(AURL, content);
  return content;
}

void TKVXHttpClient::Get(const std::string& AURL, std::string& AResponseContent) {
  DoRequest("GET", AURL, nullptr, &AResponseContent);
}

void TKVXHttpClient::Post(const std::string& AURL, const std::string& ABody,
                          std::string& AResponseContent) {
  DoRequest("POST", AURL, &ABody, &AResponseContent);
}

void TKVXHttpClient::Put(const std::string& AURL, const std::string& ABody,
                         std::string& AResponseContent) {
  DoRequest("PUT", AURL, &ABody, &AResponseContent);
}

void TKVXHttpClient::Patch(const std::string& AURL, const std::string& ABody,
                           std::string& AResponseContent) {
  DoRequest("PATCH", AURL, &ABody, &AResponseContent);
}

void TKVXHttpClient::Delete(const std::string& AURL, std::string& AResponseContent) {
  DoRequest("DELETE", AURL, nullptr, &AResponseContent);
}

void TKVXHttpClient::Options(const std::string& AURL, std::string& AResponseContent) {
  DoRequest("OPTIONS", AURL, nullptr, &AResponseContent);
}

void TKVXHttpClient::Trace(const std::string& AURL, std::string& AResponseContent) {
  DoRequest("TRACE", AURL, nullptr, &AResponseContent);
}

// No content pointer: ReadBody drains whatever follows into a local string, and ReadHead is told
// the method is HEAD.
void TKVXHttpClient::Head(const std::string& AURL) { DoRequest("HEAD", AURL, nullptr, nullptr); }

// A dropped connection also forgets its route, so no stale route is compared later.
bool TKVXHttpClient::Connected() {
  const bool connected = FConnection->IsConnected();
  if (!connected) FRoute = {};
  return connected;
}

// DoOnDisconnected fires only when a connection was open, so repeated calls notify once.
void TKVXHttpClient::Disconnect() {
  const bool wasOpen = FConnection->IsConnected();
  FConnection->Close();
  FRoute = {};
  if (wasOpen) DoOnDisconnected();
}

void TKVXHttpClient::ShutdownConnection() { FConnection->Shutdown(); }

void TKVXHttpClient::AbortConnection() { FConnection->Abort(); }

size_t TKVXHttpClient::ReadBytes(void* ABuffer, size_t ASize, int ATimeoutMs) {
  return FConnection->ReadSome(ABuffer, ASize, ATimeoutMs);
}

// Writes use ReadTimeout as their deadline, as every write in this file does.
void TKVXHttpClient::WriteBytes(std::string_view AData) { FConnection->Write(AData, ReadTimeout); }

TKVXHttpClient::TRoute TKVXHttpClient::RouteFor(const std::string& AURL) {
  const TIdURI uri(AURL);
  const std::string scheme = LowerAscii(uri.Protocol);
  // The message gives the scheme's length, not its text.
  if (scheme != "http" && scheme != "https")
    throw EIdException(fmt::format("Unsupported URL scheme ({} characters)", scheme.size()));
  if (uri.Host.empty()) throw EIdException("URL without host");
  TRoute route;
  route.Host = uri.Host;
  route.Port = PortOf(uri, scheme);
  route.TLS = scheme == "https";
  // With a proxy, a port of 0, negative or above 65535 falls back to 8080.
  if (!FProxyParams.ProxyServer.empty()) {
    route.ProxyHost = FProxyParams.ProxyServer;
    route.ProxyPort = uint16_t(FProxyParams.ProxyPort > 0 && FProxyParams.ProxyPort <= 65535
                                   ? FProxyParams.ProxyPort
                                   : 8080);
    // https always tunnels, so TLS runs end to end with the target; plain http tunnels only when a
    // descendant asks.
    route.Tunnel = route.TLS || TunnelThroughProxy();
  }
  return route;
}

void TKVXHttpClient::ConnectForRequest() {
  // BeforeConnect runs before the route is computed, so what it sets for this URL is used.
  BeforeConnect(FRequest.URL);
  const TRoute route = RouteFor(FRequest.URL);
  // A connection either side asked to close is never written on again, even while its close
  // is still on its way.
  if (route == FRoute && FReusable && FConnection->IsConnected()) return;
  // Close and reset before connecting: an exception from Connect, the tunnel or TLS leaves no
  // route a later request could reuse.
  FConnection->Close();
  FRoute = {};
  FReusable = false;
  // Proxied connections, https included, open to the proxy; direct ones to the target.
  if (route.ProxyHost.empty())
    FConnection->Connect(route.Host, route.Port, ConnectTimeout);
  else
    FConnection->Connect(route.ProxyHost, route.ProxyPort, ConnectTimeout);
  // The tunnel must stand before TLS starts, and TLS is given route.Host, the target, not the
  // proxy.
  if (route.Tunnel) EstablishTunnel(route);
  if (route.TLS) {
    // A default layer is created on first need and kept for later connections.
    if (!FIOHandler) FIOHandler = std::make_unique<TKVXClientSecureLayer>();
    FConnection->StartTLS(*FIOHandler, route.Host, ConnectTimeout);
  }
  // Marked reusable here; ReadResponseHead narrows FReusable for each response.
  FRoute = route;
  FReusable = true;
}

std::string TKVXHttpClient::ProxyAuthorizationValue(const std::string& AMethod,
                                                    const std::string& AUri,
                                                    const std::string& ABody) {
  // An object from an earlier 407 takes precedence and is given method, URI and body before it
  // produces the value.
  if (FProxyParams.Authentication) {
    FProxyParams.Authentication->SetRequest(AMethod, AUri, ABody);
    return FProxyParams.Authentication->Authentication();
  }
  // Basic goes unprompted only with BasicByDefault and a username; an empty result makes AddField
  // leave the field out.
  if (FProxyParams.BasicByDefault && !FProxyParams.ProxyUsername.empty())
    return BasicAuthorizationValue(FProxyParams.ProxyUsername, FProxyParams.ProxyPassword);
  return {};
}

void TKVXHttpClient::EstablishTunnel(const TRoute& ARoute) {
  // CONNECT always names host and port, the default included, e.g. "example.org:443".
  const std::string target = HostForURL(ARoute.Host) + ":" + std::to_string(ARoute.Port);
  // One round per 407 answered, each a fresh CONNECT carrying the current proxy credentials.
  for (;;) {
    std::string head = "CONNECT " + target + " HTTP/1.1\r\n";
    AddField(head, "Host", target);
    AddField(head, "User-Agent", FRequest.UserAgent);
    AddField(head, "Proxy-Connection", "keep-alive");
    AddField(head, "Proxy-Authorization", ProxyAuthorizationValue("CONNECT", target, ""));
    head += "\r\n";
    FConnection->Write(head, ReadTimeout);
    // A head that does not come in time closes the connection before raising, so it is never
    // reused half-read.
    if (!ReadResponseHead(ReadTimeout)) {
      FConnection->Close();
      throw EIdReadTimeout();
    }
    FReusable = FResponse.KeepAlive;  // the CONNECT itself asked to keep the connection
    ProxyAnswered(FResponse);
    // Any 2xx opens the tunnel.
    if (FResponse.ResponseCode / 100 == 2) {
      // Nothing may come from the target before TLS starts.
      if (FConnection->ReadAheadSize() > 0) {
        FConnection->Close();
        throw EIdException(fmt::format("Proxy sent {} bytes after its CONNECT answer",
                                       FConnection->ReadAheadSize()));
      }
      return;
    }
    // The refusal's body is read within CMaxSideBodyBytes so a retry starts at the next response;
    // ReadBody closes the connection if reuse is off.
    const std::string body = ReadErrorBody(true);
    // After a 407 the proxy closed, the retry reconnects to it; otherwise the same connection
    // carries the next CONNECT.
    if (FResponse.ResponseCode == 407 && HandleAuthentication(true, "CONNECT", target, "")) {
      if (!FReusable || !FConnection->IsConnected())
        FConnection->Connect(ARoute.ProxyHost, ARoute.ProxyPort, ConnectTimeout);
      continue;
    }
    // Any other status closes the connection and raises with the proxy's status, text and body.
    FConnection->Close();
    throw EIdHTTPProtocolException(FResponse.ResponseCode, FResponse.ResponseText, body);
  }
}

std::string TKVXHttpClient::BuildRequestHead(const TRoute& ARoute, const std::string* ABody) {
  const TIdURI uri(FRequest.URL);
  const std::string scheme = LowerAscii(uri.Protocol);
  const std::string path = OriginForm(uri);
  // Absolute form only for plain proxying; a tunnel sends origin form like a direct connection.
  const bool viaProxy = !ARoute.ProxyHost.empty() && !ARoute.Tunnel;
  const std::string authority = Authority(ARoute.Host, ARoute.Port, scheme);
  const std::string target = viaProxy ? scheme + "://" + authority + path : path;
  CheckFieldText(FRequest.Method);
  CheckFieldText(target);
  // Redirects supply the target, so a space could add tokens to the request line.
  if (target.find(' ') != std::string::npos || FRequest.Method.find(' ') != std::string::npos)
    throw EIdException(fmt::format("Space in the request line ({} characters)", target.size()));

  std::string head = FRequest.Method + " " + target + " HTTP/" + FRequest.ProtocolVersion + "\r\n";
  AddField(head, "Host", authority);
  AddField(head, "Content-Type", FRequest.ContentType);
  // ContentLength 0 or more is sent as set; -1 takes ABody's size, and a request without a body
  // sends none.
  if (FRequest.ContentLength >= 0)
    AddField(head, "Content-Length", std::to_string(FRequest.ContentLength));
  else if (ABody)
    AddField(head, "Content-Length", std::to_string(ABody->size()));
  AddField(head, "Connection", FRequest.Connection);
  if (viaProxy) AddField(head, "Proxy-Connection", FRequest.ProxyConnection);
  AddField(head, "Accept", FRequest.Accept);
  AddField(head, "Accept-Encoding", FRequest.AcceptEncoding);
  AddField(head, "User-Agent", FRequest.UserAgent);
  AddField(head, "Pragma", FRequest.Pragma);
  AddField(head, "Cache-Control", FRequest.CacheControl);
  // The object gets the origin-form path and FRequestBody, which WriteRequest stored before
  // building this head.
  if (FRequest.Authentication) {
    FRequest.Authentication->SetRequest(FRequest.Method, path, FRequestBody);
    AddField(head, "Authorization", FRequest.Authentication->Authentication());
  } else if (FRequest.BasicByDefault && !FRequest.Username.empty()) {
    AddField(head, "Authorization", BasicAuthorizationValue(FRequest.Username, FRequest.Password));
  }
  // Proxy credentials ride only on plain proxied requests; a tunnel carried them on its CONNECT.
  if (viaProxy)
    AddField(head, "Proxy-Authorization",
             ProxyAuthorizationValue(FRequest.Method, target, FRequestBody));
  // Custom fields come last and pass the same line-break check.
  for (const auto& [name, value] : FRequest.CustomHeaders.Fields()) AddField(head, name, value);
  return head + "\r\n";
}

// FRequestBody is set first because BuildRequestHead and later challenges read it; head and body
// go out in one write.
void TKVXHttpClient::WriteRequest(const std::string* ABody) {
  FRequestBody = ABody ? *ABody : std::string();
  std::string data = BuildRequestHead(FRoute, ABody);
  if (ABody) data += *ABody;
  FConnection->Write(data, ReadTimeout);
}

bool TKVXHttpClient::ReadResponseHead(int ATimeoutMs) {
  // One deadline covers every head: with 30000 ms and a 100 after 12000 ms, 18000 ms remain for
  // the final one.
  const uint32_t start = FClock->TickCount();
  do {
    // Unsigned subtraction keeps the elapsed time right across a TickCount wraparound.
    const int left = ATimeoutMs - int32_t(FClock->TickCount() - start);
    if (left <= 0 || !FConnection->ReadHead(FResponse, left, FRequest.Method == "HEAD")) {
      // A failed read clears FResponse, so no half-parsed head is left behind.
      FResponse.Clear();
      return false;
    }
  } while (FResponse.ResponseCode == 100);
  // Reuse needs both sides: the response's keep-alive and RequestKeepsAlive for what was sent.
  FReusable = FResponse.KeepAlive && RequestKeepsAlive(FRequest);
  return true;
}

// The sink appends after what AContent already holds; a null AContent reads into a local string
// that is dropped, draining the body off the connection.
void TKVXHttpClient::ReadBody(std::string* AContent, uint64_t AMaximum) {
  std::string discarded;
  TKVXHttpBodySink sink(AContent ? *AContent : discarded, AMaximum);
  FConnection->ReadBody(FResponse, sink, ReadTimeout);
  // A connection that is not reusable is closed once its body is read.
  if (!FReusable) FConnection->Close();
}

// Proxy answers get CMaxSideBodyBytes; server errors get MaxResponseBytes like content.
std::string TKVXHttpClient::ReadErrorBody(bool AProxy) {
  std::string body;
  ReadBody(&body, AProxy ? CMaxSideBodyBytes : MaxResponseBytes);
  return body;
}

bool TKVXHttpClient::HandleAuthentication(bool AProxy, const std::string& AMethod,
                                          const std::string& AUri, const std::string& ABody) {
  // Proxy-Authenticate values for a 407, WWW-Authenticate for a 401.
  const std::vector<std::string> challenges =
      FResponse.RawHeaders.AllValues(AProxy ? "Proxy-Authenticate" : "WWW-Authenticate");
  const TKVXAuthClass proposed = FindAuthClassForChallenges(challenges);
  const TKVXAuthClass chosen = AProxy ? SelectProxyAuthorization(proposed, challenges)
                                      : SelectAuthorization(proposed, challenges);
  if (!chosen) return false;
  TKVXPtr<IKVXHttpAuthentication>& slot =
      AProxy ? FProxyParams.Authentication : FRequest.Authentication;
  // The object is replaced only when the chosen scheme differs, compared case-insensitively; the
  // length test settles unequal lengths first.
  if (!slot || slot->GetScheme().size() != chosen.Scheme.size() ||
      !SameTextAscii(slot->GetScheme(), chosen.Scheme)) {
    slot = chosen.Create();
    if (!slot) return false;
    // A new object takes that side's configured credentials; a failed Create declines the
    // challenge.
    slot->SetUsername(AProxy ? FProxyParams.ProxyUsername : FRequest.Username);
    slot->SetPassword(AProxy ? FProxyParams.ProxyPassword : FRequest.Password);
  }
  slot->SetRequest(AMethod, AUri, ABody);
  slot->SetChallenges(challenges);
  // wnAskTheProgram lets a descendant supply credentials, wnDoRequest retries at once, and
  // anything else declines so the status is raised.
  switch (slot->DoNext()) {
    case TKVXAuthWhatsNext::wnAskTheProgram:
      return AProxy ? ProxyAuthorization(*slot) : Authorization(*slot);
    case TKVXAuthWhatsNext::wnDoRequest:
      return true;
    default:
      return false;
  }
}

// Without NoProtocolErrorException this throws; with it, the body reaches AContent only under
// WantProtocolErrorContent and the exchange ends.
TKVXHttpWhatsNext TKVXHttpClient::ProtocolError(std::string ABody, std::string* AContent) {
  if (!NoProtocolErrorException)
    throw EIdHTTPProtocolException(FResponse.ResponseCode, FResponse.ResponseText,
                                   std::move(ABody));
  if (WantProtocolErrorContent && AContent) AContent->append(ABody);
  return TKVXHttpWhatsNext::wnJustExit;
}

TKVXHttpWhatsNext TKVXHttpClient::ProcessResponse(std::string* AContent) {
  const int code = FResponse.ResponseCode;
  // A status outside 100–599 closes the connection without reading its body.
  if (code < 100 || code > 599) {
    FConnection->Close();
    return TKVXHttpWhatsNext::wnDontKnow;
  }
  const TIdURI uri(FRequest.URL);
  const bool viaProxy = !FRoute.ProxyHost.empty() && !FRoute.Tunnel;
  // The challenge body is read before any retry so the connection stays in step; a 407's gets the
  // small proxy bound.
  if (code == 401 || code == 407) {
    const std::string body = ReadErrorBody(code == 407);
    if (code == 407) ProxyAnswered(FResponse);
    // Plain proxied requests give the authentication object an absolute URL; direct and tunnelled
    // ones the origin form.
    const std::string target = viaProxy ? URLForLog(FRequest.URL) : OriginForm(uri);
    if (HandleAuthentication(code == 407, FRequest.Method, target, FRequestBody))
      return TKVXHttpWhatsNext::wnAuthRequest;
    return ProtocolError(body, AContent);
  }
  // Followed only for a 3xx other than 304, with HandleRedirects on and a Location present; other
  // 3xx fall to the error branch below.
  if (code / 100 == 3 && code != 304 && HandleRedirects && !FResponse.Location().empty()) {
    ReadBody(nullptr, CMaxSideBodyBytes);  // a redirect's body is nobody's content
    // Resolved against the current URL now; CheckRedirect decides later whether it may be
    // followed.
    FRedirectURL = ResolveLocation(FRequest.URL, FResponse.Location());
    UtilsLogDebug(this, "Redirected to %s (%s)", URLForLog(FRedirectURL), FResponse.ResponseText);
    return TKVXHttpWhatsNext::wnGoToURL;
  }
  // Unfollowed redirects count as errors like 4xx and 5xx; 1xx other than 100, 2xx and 304 are
  // read as content.
  if (code >= 400 || (code / 100 == 3 && code != 304))
    return ProtocolError(ReadErrorBody(false), AContent);
  ReadBody(AContent, MaxResponseBytes);
  return TKVXHttpWhatsNext::wnJustExit;
}

void TKVXHttpClient::CheckRedirect(const std::string& ATo, bool ABodyFollows) {
  const TIdURI from(FRequest.URL), to(ATo);
  // https to any other scheme is refused whatever the origin.
  const bool downgrade =
      SameTextAscii(from.Protocol, "https") && !SameTextAscii(to.Protocol, "https");
  const bool otherOrigin = OriginOf(from) != OriginOf(to);
  // A refusal closes the connection and raises with the redirect's status and an empty body.
  if (downgrade || (otherOrigin && ABodyFollows)) {
    UtilsLogWarning(this, "Redirect to %s refused (%s)", URLForLog(ATo), FResponse.ResponseText);
    FConnection->Close();
    throw EIdHTTPProtocolException(FResponse.ResponseCode, FResponse.ResponseText, "");
  }
  if (!otherOrigin) return;
  // Only the first cross-origin hop saves credentials, so a second cannot overwrite them with the
  // cleared set.
  if (!FHeldCredentials)
    FHeldCredentials =
        THeldCredentials{FRequest.Authentication, FRequest.BasicByDefault, FRequest.Username,
                         FRequest.Password, FRequest.CustomHeaders};
  FRequest.Authentication = nullptr;
  FRequest.BasicByDefault = false;
  FRequest.Username.clear();
  FRequest.Password = TKVXSecureString();
  // Caller-set Authorization and Cookie go too; other custom headers follow the redirect.
  FRequest.CustomHeaders.Remove("Authorization");
  FRequest.CustomHeaders.Remove("Cookie");
}

// A memory failure anywhere closes the connection, so a half-read response is never reused; other
// exceptions pass unchanged.
void TKVXHttpClient::DoRequest(const std::string& AMethod, const std::string& AURL,
                               const std::string* ABody, std::string* AContent) {
  try {
    DoRequestSteps(AMethod, AURL, ABody, AContent);
  } catch (const std::bad_alloc&) {
    FConnection->Close();
    FRoute = {};
    throw EIdException("Out of memory while reading the response");
  }
}

void TKVXHttpClient::DoRequestSteps(const std::string& AMethod, const std::string& AURL,
                                    const std::string* ABody, std::string* AContent) {
  // What a redirect to another origin left behind is the caller's again for its next request.
  struct TRestoreCredentials {
    TKVXHttpClient& Client;
    // Runs on every exit, return or exception.
    ~TRestoreCredentials() {
      if (!Client.FHeldCredentials) return;
      THeldCredentials& held = *Client.FHeldCredentials;
      TKVXHttpRequest& request = Client.FRequest;
      request.Authentication = std::move(held.Authentication);
      request.BasicByDefault = held.BasicByDefault;
      request.Username = std::move(held.Username);
      request.Password = std::move(held.Password);
      request.CustomHeaders = std::move(held.CustomHeaders);
      Client.FHeldCredentials.reset();
    }
  } restore{*this};
  // FRedirectCount restarts per request and counts answered challenges as well as redirects.
  FRequest.Method = AMethod;
  FRequest.URL = AURL;
  FRedirectCount = 0;
  // Copied, because a redirect to GET clears it while the caller's body stays intact.
  std::string body = ABody ? *ABody : std::string();
  bool hasBody = ABody != nullptr;
  for (;;) {
    // Where this round's body starts in AContent, for ResponseStep.
    const size_t contentStart = AContent ? AContent->size() : 0;
    ConnectForRequest();
    WriteRequest(hasBody ? &body : nullptr);
    if (!ReadResponseHead(ReadTimeout)) {
      FConnection->Close();
      throw EIdReadTimeout();
    }
    TKVXHttpWhatsNext next = ProcessResponse(AContent);
    if (next == TKVXHttpWhatsNext::wnGoToURL || next == TKVXHttpWhatsNext::wnAuthRequest)
      ++FRedirectCount;
    // Checked after ResponseStep: with RedirectMaximum 15, the 16th follow-up throws.
    next = ResponseStep(next, AContent, contentStart);
    if (FRedirectCount > RedirectMaximum)
      throw EIdException(fmt::format("Too many redirects ({})", FRedirectCount));
    switch (next) {
      case TKVXHttpWhatsNext::wnGoToURL: {
        const int code = FResponse.ResponseCode;
        // 303 always becomes GET; 301 and 302 only for POST, so a PUT keeps its method and body.
        const bool toGet =
            code == 303 || ((code == 301 || code == 302) && FRequest.Method == "POST");
        // The body that would travel is hasBody && !toGet; CheckRedirect may throw here.
        CheckRedirect(FRedirectURL, hasBody && !toGet);
        if (toGet) {
          FRequest.Method = "GET";
          hasBody = false;
          body.clear();
        }
        FRequest.URL = FRedirectURL;
        break;
      }
      // Challenge answers and wnReadAndGo repeat with the same method and URL.
      case TKVXHttpWhatsNext::wnAuthRequest:
      case TKVXHttpWhatsNext::wnReadAndGo:
        break;
      // wnJustExit, wnDontKnow and anything else end the request.
      default:
        return;
    }
  }
}

}  // namespace kvx
