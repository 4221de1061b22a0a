/*
 * Carries out each HTTP request of a proxy manager and answers the HTTP client's hooks for proxies
 * and authentication. Construction sets the time-outs, picks the TLS layer and runs the injecters
 * that supply the proxy settings, the prompt and the credential saver. Get retries a failed
 * attempt when the exception handler asks for it. Authentication rounds are counted by FAuthTries
 * and reset per attempt; a 407 picks the scheme and prompts for proxy credentials, and a 401
 * reuses server credentials that are kept per target in one mutex-guarded map shared by all
 * managers. The time-out manager is told when a GET is sent and when a 200 arrives.
 */
#include "comm/proxy/KVXProxyManager.h"

#include <fmt/printf.h>

#include <atomic>
#include <map>
#include <mutex>

#include "comm/http/KVXIdExceptions.h"
#include "comm/tls/KVXCertificateText.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "config/ini/KVXIniConfig.h"
#include "foundation/di/DIComponentManager.h"
#include "foundation/di/KVXIoC.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {
namespace {

// One login and password pair, stored under a target key.
struct TRememberedCredentials {
  std::string Login;
  TKVXSecureString Password;
};

// Server credentials the user gave, per scheme://host:port, shared by every manager.
struct TServerCredentials {
  std::mutex Lock;
  std::map<std::string, TRememberedCredentials> Pairs;
};

// A function-local static, so it is built on the first call and shared by every manager; C++ makes
// that first construction thread-safe, while the map itself needs Lock.
TServerCredentials& ServerCredentials() {
  static TServerCredentials credentials;
  return credentials;
}

std::string TargetKey(const std::string& AURL) {
  const TIdURI uri(AURL);
  std::string scheme = uri.Protocol;
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  std::string host = NormalizeCertHostName(uri.Host);
  const std::string port = !uri.Port.empty() ? uri.Port : scheme == "https" ? "443" : "80";
  return scheme + "://" + host + ":" + port;
}

// -1 means unset. It is atomic so that any thread may set it while managers are being made.
std::atomic<int> GProxyManagerTimeOutOverride{-1};

}  // namespace

void SetProxyManagerTimeOutOverride(int AMilliseconds) {
  GProxyManagerTimeOutOverride = AMilliseconds;
}

int GetProxyManagerTimeOutOverride() { return GProxyManagerTimeOutOverride; }

TKVXProxyManager::TKVXProxyManager()
    : FTimeoutManager(std::make_unique<TKVXProxyTimeoutManager>(Clock())) {
  // Read once, so a change affects only managers made afterwards. 0 or a negative value keeps the
  // defaults; for example, 2500 makes both time-outs 2500 ms.
  const int timeOutOverride = GProxyManagerTimeOutOverride;
  ConnectTimeout = timeOutOverride >= 1 ? timeOutOverride : 4000;
  ReadTimeout = timeOutOverride >= 1 ? timeOutOverride : 10000;
  HandleRedirects = true;
  ChooseTLSLayer();
  // The injecters run only after the TLS layer and time-outs are set.
  GetIoCManager()->InjectDependencies(
      TKVXPtr<IKVXInterface>(static_cast<TKVXInterfacedObject*>(this)));
  // Set after injection, so an injecter cannot leave its own User-Agent in place.
  Request().UserAgent = UserAgentText;
}

void TKVXProxyManager::ChooseTLSLayer() {
  bool deprecatedCiphers = false;
  try {
    // Resolve throws when nothing is bound. A null result also leaves the standard layer.
    if (TKVXPtr<IKVXIniConfig> ini = TGDIComponentManager::Resolve<IKVXIniConfig>())
      deprecatedCiphers = ini->Network().DeprecatedCiphers;
  } catch (const EDIInjectableNotFoundException&) {
    // No configuration bound: the standard layer.
  }
  if (deprecatedCiphers)
    SetIOHandler(std::make_unique<TKVXClientSecureLayerCompat>());
  else
    SetIOHandler(std::make_unique<TKVXClientSecureLayer>());
}

void TKVXProxyManager::SetClock(TKVXPtr<IKVXClock> AClock) {
  // The base class keeps the clock, and the time-out manager gets the same Clock() so that both
  // measure with one source.
  TKVXProxyFriendlyHTTPClient::SetClock(AClock);
  FTimeoutManager->SetClock(Clock());
}

std::string TKVXProxyManager::Get(const std::string& AURL) {
  std::string content;
  Get(AURL, content);
  return content;
}

void TKVXProxyManager::Get(const std::string& AURL, std::string& AResponseContent) {
  // Content that was already in the buffer is kept. A retried attempt cuts the buffer back to this
  // length and drops the partial body of the failed attempt.
  const size_t start = AResponseContent.size();
  for (;;) {
    // Each attempt starts with the full MaxAuthTries rounds and a reset authentication object.
    ResetAuthTries();
    try {
      TKVXProxyFriendlyHTTPClient::Get(AURL, AResponseContent);
      return;
    } catch (const EAbort&) {
      throw;
    } catch (std::exception& e) {
      if (!FHTTPRequestExceptionHandler) throw;
      // The handler is consulted only when FRequestAuthenticationHandled is true.
      // AskProxyCredentials sets it to false when the user cancels a prompt, so that failure is
      // final; it is then set back to true for the next failure.
      const bool retry =
          FRequestAuthenticationHandled && FHTTPRequestExceptionHandler->Handle(e, {AURL});
      FRequestAuthenticationHandled = true;
      if (!retry) {
        if (auto* shown = dynamic_cast<EIdException*>(&e)) shown->SetShown(true);
        throw;
      }
    }
    // The retry starts with empty proxy credentials, so they come again from the proxy settings or
    // the prompt.
    ClearProxyCredentials();
    AResponseContent.resize(start);
  }
}

void TKVXProxyManager::DoRequest(const std::string& AMethod, const std::string& AURL,
                                 const std::string* ABody, std::string* AContent) {
  SetRequestVersion(AMethod);
  try {
    TKVXProxyFriendlyHTTPClient::DoRequest(AMethod, AURL, ABody, AContent);
  } catch (const EIdException& e) {
    // The failure is logged with the method and the URL as URLForLog renders it, then rethrown
    // unchanged.
    UtilsLogDebug(this, "%s",
                  fmt::sprintf("[HTTP] %s %s", AMethod, URLForLog(AURL)) + "\r\n" +
                      fmt::sprintf("Error: %s", e.what()));
    throw;
  }
}

// Disconnect makes the POST open a new connection.
void TKVXProxyManager::InitPOSTRequest() {
  ResetAuthTries();
  Disconnect();
}

bool TKVXProxyManager::SendZeroContentLength() {
  // False when no proxy authentication object is set.
  return ProxyParams().Authentication && !ProxyParams().Authentication->KeepAlive();
}

// With MaxAuthTries 5 and after a reset, calls one to four leave 4 down to 1 and return true. The
// fifth call leaves 0, sets FAuthFailed and returns false.
bool TKVXProxyManager::DecAuthTries() {
  --FAuthTries;
  FAuthFailed = FAuthTries <= 0;
  return !FAuthFailed;
}

void TKVXProxyManager::ResetAuthTries() {
  FAuthTries = MaxAuthTries;
  if (ProxyParams().Authentication) ProxyParams().Authentication->Reset();
}

// The scheme is uppercased, so "ntlm" becomes "NTLM". It must be non-empty and registered, or the
// assertions fire. Each call creates a new authentication object holding the current proxy user
// name and password.
void TKVXProxyManager::SetAuthType(const std::string& AValue) {
  KVX_ASSERT(!AValue.empty(), "at");
  std::string upper = AValue;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  FAuthType = upper;
  FAuthClass = FindAuthenticationClass(FAuthType);
  KVX_ASSERT(FAuthClass, "atc");
  ProxyParams().BasicByDefault = FAuthType == "BASIC";
  ProxyParams().Authentication = FAuthClass.Create();
  ProxyParams().Authentication->SetUsername(ProxyParams().ProxyUsername);
  ProxyParams().Authentication->SetPassword(ProxyParams().ProxyPassword);
}

void TKVXProxyManager::AssignProxyInfosDetected(TKVXProxyManager* AProxyManager) {
  KVX_ASSERT(AProxyManager, "pm");
  // Assigning to itself changes nothing. An empty FAuthType leaves the target's scheme as it is.
  if (AProxyManager == this) return;
  AProxyManager->FTimeoutManager->SetResponseTimeOut(FTimeoutManager->GetResponseTimeOut());
  AProxyManager->FProxyServer = FProxyServer;
  if (!FAuthType.empty()) AProxyManager->SetAuthType(FAuthType);
}

void TKVXProxyManager::SetTimeOutManager(std::unique_ptr<TKVXProxyTimeoutManager> AValue) {
  KVX_ASSERT(AValue, "tom");
  // A null value is rejected, so FTimeoutManager stays set from construction on.
  FTimeoutManager = std::move(AValue);
}

void TKVXProxyManager::ApplyProxyForURL(const std::string& AURL) {
  // Without a retriever the proxy parameters keep their values.
  if (!FProxySettings) return;
  const TKVXPtr<IKVXProxySettings> answer =
      FProxySettings->ProxySettingsForURL(AURL.substr(0, AURL.find('#')));
  if (!answer) return;
  TKVXHttpProxyParams& params = ProxyParams();
  params.ProxyServer = answer->GetProxy();
  params.ProxyPort = answer->GetPort();
  const std::string login = answer->GetLogin();
  std::string password = answer->GetPassword();
  // When the answer has neither a login nor a password, the credentials already held are kept.
  if (!login.empty() || !password.empty()) {
    params.ProxyUsername = login;
    params.ProxyPassword = TKVXSecureString::FromString(std::move(password));
    // The object of a scheme set beforehand (SetAuthType) answers with these too.
    if (params.Authentication) {
      params.Authentication->SetUsername(params.ProxyUsername);
      params.Authentication->SetPassword(params.ProxyPassword);
    }
  }
}

void TKVXProxyManager::ProxyAnswered(const TKVXHttpResponse& AResponse) {
  // An answer without a Server field keeps the earlier value, which IsIIS5Proxy and
  // AssignProxyInfosDetected read.
  const std::string server = AResponse.RawHeaders.Values("Server");
  if (!server.empty()) FProxyServer = server;
}

void TKVXProxyManager::SendRequestOnly(const std::string* ABody) {
  UtilsLogDebug(this, "%s", "Enter SendRequestOnly");
  struct TExitLog {
    TKVXProxyManager* Self;
    // The exit line is logged by the destructor, so it also appears when a later step throws.
    ~TExitLog() { UtilsLogDebug(Self, "%s", "Exit SendRequestOnly"); }
  } exitLog{this};
  PrepareRequestHeaders();
  SetRequestVersion(Request().Method);
  // Only a GET starts the round-trip measurement; ReadResponse ends it on a 200.
  if (Request().Method == "GET") FTimeoutManager->SendingRequest();
  ConnectForRequest();
  WriteRequest(ABody);
}

bool TKVXProxyManager::ReadResponse(int ATimeout) {
  if (ATimeout < 0) ATimeout = FTimeoutManager->GetResponseTimeOut();
  UtilsLogDebug(this, "TKVXProxyManager.ReadResponse timeout=%d ms", ATimeout);
  const bool read = ReadResponseHead(ATimeout);
  UtilsLogDebug(this, "TKVXProxyManager.ReadResponse timeout reached=%s", read ? "False" : "True");
  // A timed-out read or any status other than 200 leaves the time-out manager's measurement open.
  if (read && Response().ResponseCode == 200) FTimeoutManager->GotResponse();
  return read;
}

void TKVXProxyManager::PrepareRequestHeaders() {
  TKVXHttpRequest& request = Request();
  request.Accept = "*/*";
  // User-Agent and Proxy-Connection are cleared, so requests sent this way carry neither.
  request.UserAgent.clear();
  request.ProxyConnection.clear();
  // A scheme that authenticates the connection (NTLM, to the proxy or the server) needs it kept.
  const auto keeps = [](const TKVXPtr<IKVXHttpAuthentication>& A) { return A && A->KeepAlive(); };
  // The connection is kept alive when either the proxy's or the server's authentication object
  // needs it, and closed otherwise.
  request.Connection =
      keeps(ProxyParams().Authentication) || keeps(request.Authentication) ? "keep-alive" : "close";
  request.Pragma = "no-cache";
  request.CacheControl = "no-cache, no-store, must-revalidate";
  request.ContentType = request.Method == "GET" ? "" : "application/octet-stream";
}

void TKVXProxyManager::SetRequestVersion(const std::string& AMethod) {
  // While tunnelling, the version is chosen for CONNECT and is "1.1". Otherwise GET, HEAD and POST
  // get "1.0", and a method such as PUT gets "1.1".
  const std::string method = FIsSecured ? std::string("CONNECT") : AMethod;
  Request().ProtocolVersion =
      method == "GET" || method == "HEAD" || method == "POST" ? "1.0" : "1.1";
}

const std::string& TKVXProxyManager::StringToRequestStream(const std::string& AString) {
  // The returned reference stays valid until the next call overwrites the buffer.
  FStringStream = AString;
  return FStringStream;
}

void TKVXProxyManager::ClearProxyCredentials() {
  ProxyParams().ProxyUsername.clear();
  ProxyParams().ProxyPassword = TKVXSecureString();
  if (ProxyParams().Authentication) {
    ProxyParams().Authentication->SetUsername("");
    ProxyParams().Authentication->SetPassword(TKVXSecureString());
  }
}

TKVXAuthClass TKVXProxyManager::SelectProxyAuthorization(
    const TKVXAuthClass& AProposed, const std::vector<std::string>& AChallenges) {
  // When the tries are used up, the connection is dropped and an empty class is returned, so no
  // scheme is chosen.
  if (!DecAuthTries()) {
    Disconnect();
    return {};
  }
  std::string offered;
  // The challenges are joined and uppercased, then searched as substrings with a fixed preference
  // of NTLM, then BASIC, then DIGEST, whatever order they came in. For example, ["Digest realm=a",
  // "Basic realm=a"] gives "BASIC".
  for (const std::string& challenge : AChallenges) offered += challenge + ", ";
  for (char& c : offered)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  const char* type = offered.find("NTLM") != std::string::npos     ? "NTLM"
                     : offered.find("BASIC") != std::string::npos  ? "BASIC"
                     : offered.find("DIGEST") != std::string::npos ? "DIGEST"
                                                                   : nullptr;
  // With no known or no registered scheme, the base class's proposal is returned and FAuthType is
  // left unchanged.
  if (!type) return AProposed;
  TKVXAuthClass chosen = FindAuthenticationClass(type);
  if (!chosen) return AProposed;
  FAuthType = type;
  FAuthClass = chosen;
  ProxyParams().BasicByDefault = FAuthType == "BASIC";
  return chosen;
}

bool TKVXProxyManager::AskProxyCredentials(IKVXHttpAuthentication& AAuthentication) {
  if (!FLoginPasswordRequester) return false;
  const std::string oldLogin = AAuthentication.GetUsername();
  // The prompt is prefilled with the credentials the object already holds.
  const TKVXSecureString oldPassword = AAuthentication.GetPassword();
  std::string login = oldLogin;
  std::string password = oldPassword.ToString();
  const bool answered =
      FLoginPasswordRequester->Request(GetRSText("RSNeedAuthProxy"), login, password,
                                       MakeKVX<TKVXProxyManagerLoginPasswordValidator>());
  // Get reads this flag to decide whether its handler may retry.
  FRequestAuthenticationHandled = answered;
  TKVXSecureString newPassword = TKVXSecureString::FromString(std::move(password));
  // Credentials are saved only when the user answered and the login or password changed.
  if (answered && FOnSaveSettings &&
      (login != oldLogin || newPassword.NotEqual(oldPassword.View())))
    FOnSaveSettings->SaveSettings(login, newPassword);
  // The object gets whatever login and password hold after the prompt, also when the user
  // cancelled.
  AAuthentication.SetUsername(login);
  AAuthentication.SetPassword(newPassword);
  return answered;
}

bool TKVXProxyManager::AskServerCredentials(IKVXHttpAuthentication& AAuthentication) {
  TServerCredentials& remembered = ServerCredentials();
  const std::string key = TargetKey(Request().URL);
  // A remembered pair is used only while the object has no user name. A later round, after that
  // pair was rejected, prompts the user instead and replaces the stored pair.
  if (AAuthentication.GetUsername().empty()) {
    std::lock_guard lock(remembered.Lock);
    auto it = remembered.Pairs.find(key);
    if (it != remembered.Pairs.end()) {
      AAuthentication.SetUsername(it->second.Login);
      AAuthentication.SetPassword(it->second.Password);
      return true;
    }
  }
  // The lock is not held while the prompt is shown; it is taken again only to store the answer.
  if (!AskProxyCredentials(AAuthentication)) return false;
  std::lock_guard lock(remembered.Lock);
  remembered.Pairs[key] = {AAuthentication.GetUsername(), AAuthentication.GetPassword()};
  return true;
}

TKVXLoginPasswordValidateResult TKVXProxyManagerLoginPasswordValidator::Validate(
    const std::string& ALogin, const std::string&) {
  // An empty login or one made only of spaces, tabs and line breaks gives vrBadLogin.
  const size_t first = ALogin.find_first_not_of(" \t\r\n");
  return first == std::string::npos ? TKVXLoginPasswordValidateResult::vrBadLogin
                                    : TKVXLoginPasswordValidateResult::vrOk;
}

}  // namespace kvx
