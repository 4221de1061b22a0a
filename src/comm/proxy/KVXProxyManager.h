#pragma once
// The system's HTTP/1.x client for everything that must pass proxies: the proxy per request URL
// from the proxy settings retriever, TLS through a CONNECT tunnel, proxy authentication, the
// user asked for proxy credentials, a response time-out adapted to the measured round trip, and
// failed requests logged ("[HTTP]"). Web services, REST, downloads and the HTTP/1.x tunnel are
// built on it. Made per use and used by one thread at a time (the one running its request).

#include <memory>
#include <string>

#include "comm/proxy/KVXExceptionHandler.h"
#include "comm/proxy/KVXProxyFriendlyHTTPClient.h"
#include "comm/proxy/KVXProxyTimeoutManager.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/os/KVXLoginPasswordRequest.h"

namespace kvx {

// The process-wide time-out of managers made afterwards, connect and read alike, in ms: used
// when 1 or more; -1 (the managers' own 4000 and 10000 ms) until set. Any thread.
void SetProxyManagerTimeOutOverride(int AMilliseconds);
int GetProxyManagerTimeOutOverride();

// Told the proxy credentials a user entered, so they can be kept.
class IKVXProxyManagerSaveSettings : public virtual IKVXInterface {
 public:
  virtual void SaveSettings(const std::string& ALogin, const TKVXSecureString& APassword) = 0;
};

class TKVXProxyManager : public TKVXProxyFriendlyHTTPClient, public TKVXInterfacedObject {
 public:
  static constexpr const char* UserAgentText = "Varnel/3.0";
  static constexpr int MaxAuthTries = 5;

  // Connect time-out 4000 ms, read time-out 10000 ms (or both the override), the TLS layer of
  // config.ini's [Network] DeprecatedCiphers, then the process's dependency injecters are run on
  // it.
  TKVXProxyManager();

  // GET; a failure goes to the exception handler when one is set, which reports it and may ask
  // for a retry (with the proxy credentials cleared). A declined failure still reaches the
  // caller, marked as shown.
  std::string Get(const std::string& AURL);
  void Get(const std::string& AURL, std::string& AResponseContent);

  void SetSecuredState(bool AState) { FIsSecured = AState; }
  bool GetSecuredState() const { return FIsSecured; }
  // A POST starts on a fresh connection with its authentication rounds reset.
  void InitPOSTRequest();
  // True when the proxy's authentication object does not keep the connection alive.
  bool SendZeroContentLength();
  bool DecAuthTries();
  void ResetAuthTries();
  bool GetAuthFailed() const { return FAuthFailed; }
  const std::string& GetAuthType() const { return FAuthType; }
  // Starts with the scheme an earlier connection negotiated (a registered class is required).
  void SetAuthType(const std::string& AValue);
  // Hands the response time-out, the proxy's identification and the scheme to another manager.
  void AssignProxyInfosDetected(TKVXProxyManager* AProxyManager);
  TKVXProxyTimeoutManager& GetTimeOutManager() { return *FTimeoutManager; }
  void SetTimeOutManager(std::unique_ptr<TKVXProxyTimeoutManager> AValue);

  const TKVXPtr<IKVXExceptionHandler>& GetHTTPRequestExceptionHandler() const {
    return FHTTPRequestExceptionHandler;
  }
  void SetHTTPRequestExceptionHandler(TKVXPtr<IKVXExceptionHandler> AValue) {
    FHTTPRequestExceptionHandler = std::move(AValue);
  }
  const TKVXPtr<IKVXProxySettingsRetriever>& GetProxySettings() const { return FProxySettings; }
  void SetProxySettings(TKVXPtr<IKVXProxySettingsRetriever> AValue) {
    FProxySettings = std::move(AValue);
  }
  const TKVXPtr<IKVXLoginPasswordRequester>& GetLoginPasswordRequester() const {
    return FLoginPasswordRequester;
  }
  void SetLoginPasswordRequester(TKVXPtr<IKVXLoginPasswordRequester> AValue) {
    FLoginPasswordRequester = std::move(AValue);
  }
  const TKVXPtr<IKVXProxyManagerSaveSettings>& GetOnSaveSettings() const { return FOnSaveSettings; }
  void SetOnSaveSettings(TKVXPtr<IKVXProxyManagerSaveSettings> AValue) {
    FOnSaveSettings = std::move(AValue);
  }
  // The proxy server software, from the Server field of the proxy's own answers.
  const std::string& GetProxyServer() const { return FProxyServer; }

  void SetClock(TKVXPtr<IKVXClock> AClock) override;

  // Milliseconds of the last request from the moment it was under way on its established
  // connection until its response had been read (connection, proxy and TLS set-up excluded);
  // 0 before the first response.
  int64_t GetCalculatedTime() const { return FCalculatedTime; }

  // Resolves the proxy of AURL into the proxy parameters (before every connection).
  void ApplyProxyForURL(const std::string& AURL);

  // Sends Request() without reading its answer: the head, then ABody when given.
  void SendRequestOnly(const std::string* ABody = nullptr);
  // Reads the answer's status line and header fields within ATimeout ms (negative: the
  // adaptive time-out); false when nothing came. A 200 records the round trip of a GET.
  bool ReadResponse(int ATimeout = -1);
  void PrepareRequestHeaders();
  void SetRequestVersion(const std::string& AMethod);
  bool IsIIS5Proxy() const { return FProxyServer == "Microsoft-IIS/5.0"; }
  // The shared request buffer, emptied and filled with AString.
  const std::string& StringToRequestStream(const std::string& AString);
  // Empties the proxy user name and password, in the parameters and the authentication object.
  void ClearProxyCredentials();

 protected:
  void DoRequest(const std::string& AMethod, const std::string& AURL, const std::string* ABody,
                 std::string* AContent) override;
  void BeforeConnect(const std::string& AURL) override { ApplyProxyForURL(AURL); }
  void RequestUnderWay() override;
  TKVXHttpWhatsNext ResponseStep(TKVXHttpWhatsNext ANext, std::string* AContent,
                                 size_t AContentStart) override;
  void ProxyAnswered(const TKVXHttpResponse& AResponse) override;
  bool TunnelThroughProxy() override { return FIsSecured; }
  // A 407: one authentication round; the first scheme offered of NTLM, Basic and Digest. The
  // fifth selection since the last reset chooses none and fails the request (AuthFailed).
  TKVXAuthClass SelectProxyAuthorization(const TKVXAuthClass& AProposed,
                                         const std::vector<std::string>& AChallenges) override;
  bool ProxyAuthorization(IKVXHttpAuthentication& AAuthentication) override {
    return AskProxyCredentials(AAuthentication);
  }
  bool Authorization(IKVXHttpAuthentication& AAuthentication) override {
    return AskServerCredentials(AAuthentication);
  }
  // The user is asked (the requester repeats its prompt until the login is not blank); new
  // credentials go to OnSaveSettings. False when there is no requester or the user cancelled.
  bool AskProxyCredentials(IKVXHttpAuthentication& AAuthentication);
  // A 401: the pair remembered for the request's scheme, host and port, else the user's answer,
  // which is then remembered (in memory, for the process).
  bool AskServerCredentials(IKVXHttpAuthentication& AAuthentication);

  bool FIsSecured = false;
  std::string FAuthType;
  TKVXAuthClass FAuthClass;
  int FAuthTries = MaxAuthTries;
  bool FAuthFailed = false;
  TKVXPtr<IKVXExceptionHandler> FHTTPRequestExceptionHandler;
  TKVXPtr<IKVXProxySettingsRetriever> FProxySettings;
  std::string FProxyServer;
  std::string FStringStream;
  std::unique_ptr<TKVXProxyTimeoutManager> FTimeoutManager;
  TKVXPtr<IKVXLoginPasswordRequester> FLoginPasswordRequester;
  bool FRequestAuthenticationHandled = true;
  TKVXPtr<IKVXProxyManagerSaveSettings> FOnSaveSettings;

 private:
  uint32_t FRequestUnderWayTick = 0;
  int64_t FCalculatedTime = 0;

  void ChooseTLSLayer();
};

// vrOk when the trimmed login is not empty, else vrBadLogin; the password is not checked.
class TKVXProxyManagerLoginPasswordValidator : public TKVXInterfacedObject,
                                               public IKVXLoginPasswordValidator {
 public:
  TKVXLoginPasswordValidateResult Validate(const std::string& ALogin,
                                           const std::string& APassword) override;
};

}  // namespace kvx
