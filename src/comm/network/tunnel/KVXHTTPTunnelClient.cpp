/*
 * Runs the two halves of an HTTP tunnel and the thread that drives them. A shared base turns a
 * proxy-managed HTTP connection into a chunk stream. The receive side opens it with a GET whose
 * response is then read as messages, and the send side opens it with a POST whose body carries
 * them. The manager connects the receive side first, copies what it learned of the proxy into the
 * send side, then starts its thread, which pulls messages from the receive codec and hands them to
 * the message receiver. When either codec reaches its length limit, the manager opens a fresh
 * request on that side in place, while flags keep the tunnel reported as connected.
 */
#include "comm/network/tunnel/KVXHTTPTunnelClient.h"

#include <openssl/rand.h>

#include <strings.h>
#include <chrono>

#include <climits>
#include <thread>

#include <fmt/printf.h>

#include "comm/http/KVXIdExceptions.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXUrl.h"

namespace kvx {
namespace {

// Entry and exit lines of a method through the log hook.
struct TMethodTrace {
  TKVXLogSelf Self;
  const char* Name;
  // The destructor writes the exit line, so that line also appears when the traced method leaves
  // through an exception.
  TMethodTrace(TKVXLogSelf ASelf, const char* AName) : Self(ASelf), Name(AName) {
    GlobalUtilsLog()->EnterMethod(Self, Name);
  }
  ~TMethodTrace() { GlobalUtilsLog()->ExitMethod(Self, Name); }
};

// Prefixes the message with the dynamic class name, so derived exceptions caught as std::exception
// can still be told apart in the log.
std::string ExceptionText(const std::exception& AException) {
  return KVXClassName(typeid(AException)) + " " + AException.what();
}

}  // namespace

std::string NewTunnelSuffix() {
  uint32_t value = 0;
  // RAND_bytes returns 1 only on success, and any other result leaves value unfilled, so the
  // connection attempt throws rather than use the zero it was initialised with.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
    throw EKVXException("No random bytes for the tunnel suffix");
  // Example: value 4294967295 is twice 2147483647 plus 1, so the suffix is "1".
  return fmt::sprintf("%x", value % 2147483647u);
}

// ---------------------------------------------------------------------------------------------

TKVXBaseHTTPTunnelClient::TKVXBaseHTTPTunnelClient() { SetSecuredState(true); }

void TKVXBaseHTTPTunnelClient::SetSecurity(bool AValue, const std::string& ACertificatePath) {
  // The certificate path reaches the handler only when one is attached; without one, only the
  // secured flag changes.
  SetSecuredState(AValue);
  if (IOHandler()) IOHandler()->SetCertificatePath(ACertificatePath);
}

bool TKVXBaseHTTPTunnelClient::Connected() {
  // A fall from connected to not connected goes through DoOnDisconnected, which clears the stored
  // state itself. In every other case the answer is simply stored.
  const bool now = TKVXProxyFriendlyHTTPClient::Connected();
  if (!now && FConnectedState.load())
    DoOnDisconnected();
  else
    FConnectedState.store(now);
  return now;
}

void TKVXBaseHTTPTunnelClient::DoOnDisconnected() {
  UtilsLogDebug(this, "%s.DoOnDisconnected ignore=%d", TKVXLogSelf(this).ClassName(),
                int(FIgnoreDisconnect.load()));
  // exchange makes the check and the clearing one step, so callers on different threads fire the
  // event at most once per connection.
  if (!FConnectedState.exchange(false)) return;  // told once per connection
  // Drops seen while FIgnoreDisconnect is set still clear the state but are not reported.
  if (!FIgnoreDisconnect.load() && FOnDisconnected) FOnDisconnected();
}

std::string TKVXBaseHTTPTunnelClient::TunnelURL(const std::string& AQuery) const {
  // The URL is the server base built from host and port, then cTunnelPath, then the already
  // encoded query.
  return BuildServerUrl(GetServerHost(), GetServerPort(), !GetSecuredState()) + cTunnelPath +
         AQuery;
}

void TKVXBaseHTTPTunnelClient::WriteChunk(std::span<const uint8_t> AHeader,
                                          std::span<const uint8_t> APayload) {
  // Header and payload are joined so each chunk goes out in one WriteBytes call. The member buffer
  // keeps its capacity between chunks.
  FWriteBuffer.assign(reinterpret_cast<const char*>(AHeader.data()), AHeader.size());
  FWriteBuffer.append(reinterpret_cast<const char*>(APayload.data()), APayload.size());
  WriteBytes(FWriteBuffer);
}

size_t TKVXBaseHTTPTunnelClient::ReadSome(uint8_t* ABuffer, size_t ASize) {
  // A timeout of zero or below means no limit, so the read may wait up to INT_MAX milliseconds.
  return ReadBytes(ABuffer, ASize, FChunkReadTimeout > 0 ? FChunkReadTimeout : INT_MAX);
}

// ---------------------------------------------------------------------------------------------

TKVXHTTPTunnelClientRecv::TKVXHTTPTunnelClientRecv(
    bool AUseSystemProxySettings, TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache)
    : FUseSystemProxySettings(AUseSystemProxySettings),
      FProxySettingsCache(std::move(AProxySettingsCache)) {}

bool TKVXHTTPTunnelClientRecv::ConnectHTTPTunnel(const std::string& ANickName,
                                                 const std::string& AMeetingId,
                                                 const std::string&) {
  // The receive side announces its stream length in the query, since its request is a GET.
  const std::string query =
      BuildConnectionQuery(NewProperties()
                               .Put("username", ANickName)
                               .Put("meetingid", AMeetingId)
                               .Put("contentlength", std::to_string(FStreamLength)),
                           "HTTPS");
  Request().ContentLength = -1;
  // SendGet and the proxy probe call Disconnect between attempts; the flag keeps those drops from
  // reaching FOnDisconnected.
  FIgnoreDisconnect = true;
  bool ok = false;
  try {
    ok = SendGet(TunnelURL(query));
  } catch (...) {
    // The flag is also cleared on the exception path; otherwise every later drop of this side
    // would go unreported.
    FIgnoreDisconnect = false;
    throw;
  }
  FIgnoreDisconnect = false;
  // Connected also refreshes the stored state that IsConnected reads.
  return ok && Connected();
}

bool TKVXHTTPTunnelClientRecv::ProbeWithoutProxy(const std::string& AURL) {
  const auto retriever = Supports<IKVXProxySettingsRetriever>(FProxySettingsCache);
  // The probe runs only when the cache can look up settings and has none for this URL yet.
  if (!retriever || retriever->ProxySettingsForURL(AURL)) return false;
  // Inactive proxy settings are registered for the URL before the request, which is then sent with
  // a 1000 ms connect timeout and a 1000 ms answer wait.
  const TKVXPtr<IKVXProxySettings> inactive = NewProxySettings();
  inactive->SetActive(false);
  FProxySettingsCache->Add(AURL, inactive);
  ConnectTimeout = 1000;
  UtilsLogDebug(this, "%s", "HTTP tunnel try skip proxy retriever");
  bool answered = false;
  try {
    SendRequestOnly();
    answered = ReadResponse(1000);
    // A 200 ends the GET here, and the inactive entry stays in the cache for later requests.
    if (answered && Response().ResponseCode == 200) {
      UtilsLogDebug(this, "%s", "HTTP tunnel skip proxy retriever succeed");
      ConnectTimeout = 4000;
      return true;
    }
    // With no answer at all, the inactive entry stays and SendGet's own loop sends the request
    // again.
    if (!answered) {
      ConnectTimeout = 4000;
      return false;  // the inactive entry stays
    }
    UtilsLogDebug(this, "%s", "HTTP tunnel skip proxy retriever failed, cleanup connection");
  } catch (const EKVXException&) {
  }
  // Any other answer, or an EKVXException, closes the connection, removes the entry and restores
  // the connect timeout before connecting again. SendGet then retries with the settings as they
  // were before the probe.
  Disconnect();
  UtilsLogDebug(this, "%s", "HTTP tunnel skip proxy retriever failed");
  FProxySettingsCache->Remove(AURL);
  ConnectTimeout = 4000;
  ConnectForRequest();
  return false;
}

bool TKVXHTTPTunnelClientRecv::SendGet(const std::string& AURL) {
  TMethodTrace trace(this, "SendGet");
  ResetAuthTries();
  Request().Method = "GET";
  Request().URL = AURL;
  // A probe that already got 200 leaves Response() holding it, so the caller sees success.
  if (FUseSystemProxySettings && FProxySettingsCache && ProbeWithoutProxy(AURL)) return true;
  int timeouts = 0;
  bool answered = false;
  for (;;) {
    // Cleared each round so the final check sees only this round's answer, never an earlier one.
    ClearResponse(Response());
    SendRequestOnly();
    if (!ReadResponse()) {
      ++timeouts;
      // Timeouts are retried only after this call has had an answer, and at most twice; a first
      // request that times out fails at once. Example: 407, then three timeouts: timeouts goes 1,
      // 2 (both retried), then 3, which ends the loop.
      if (answered && timeouts <= 2) {
        UtilsLogWarning(this, "%s", "SendGet resp. timeout, retry...");
        Disconnect();
        continue;
      }
      break;
    }
    answered = true;
    if (GetAuthFailed()) break;
    if (IsRedirectResponse(Response()) || IsAuthResponse(Response())) {
      // The Location is resolved against the current URL before ProcessResponse handles the
      // response.
      const std::string next = ResolveLocation(Request().URL, Response().Location());
      const TKVXHttpWhatsNext what = ProcessResponse(nullptr);
      if (GetAuthFailed()) break;
      if (what == TKVXHttpWhatsNext::wnGoToURL) Request().URL = next;
      // A redirect or an authentication round sends the request again; any other verdict ends the
      // loop with the current response.
      if (what == TKVXHttpWhatsNext::wnGoToURL || what == TKVXHttpWhatsNext::wnAuthRequest)
        continue;
      break;
    }
    if (Response().ResponseCode != 200)
      UtilsLogError(this, "Unexpected GET response: %s %s", Response().ResponseText,
                    Response().RawHeaders.Text());
    break;
  }
  // Success is decided by the last response alone.
  return Response().ResponseCode == 200;
}

// ---------------------------------------------------------------------------------------------

bool TKVXHTTPTunnelClientSend::ConnectHTTPTunnel(const std::string& ANickName,
                                                 const std::string& AMeetingId,
                                                 const std::string& AOSVersion) {
  // No length goes in this query; the send side's stream length travels in the POST's
  // Content-Length header.
  std::string query = BuildConnectionQuery(
      NewProperties().Put("username", ANickName).Put("meetingid", AMeetingId), "HTTPS");
  // Login and OS version are appended after the built query, each value encoded first.
  query += fmt::sprintf("&%s=%s", "login", EncodeConnectionQueryValue(FLogin));
  query += fmt::sprintf("&%s=%s", "osversion", EncodeConnectionQueryValue(AOSVersion));
  return SendPost(TunnelURL(query)) && Connected();
}

namespace {

// An NTLM CHALLENGE (server or proxy): the exchange is past its first step.
bool IsNTLMChallengeStep(const TKVXHttpResponse& AResponse) {
  // A 407 carries the proxy's challenge header; any other answer carries the server's.
  const char* field = AResponse.ResponseCode == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
  // Only "NTLM " followed by data counts. A bare "NTLM" offer is 4 characters and fails the size
  // test.
  for (const std::string& value : AResponse.RawHeaders.AllValues(field))
    if (value.size() > 5 && strncasecmp(value.c_str(), "NTLM ", 5) == 0) return true;
  return false;
}

}  // namespace

bool TKVXHTTPTunnelClientSend::SendPost(const std::string& AURL) {
  TMethodTrace trace(this, "SendPost");
  Request().Method = "POST";
  Request().URL = AURL;
  InitPOSTRequest();
  bool established = false;
  bool lastAnswered = true;
  int turns = 0;
  while (turns < cMaxPostTurns) {
    ++turns;
    ClearResponse(Response());
    const bool streaming = established;
    // Before the connection is established, each turn is an empty POST with the default answer
    // wait. Once established, the turn sends the stream length and waits only cStreamAnswerWaitMs
    // (250 ms).
    if (!streaming) {
      Request().ContentLength = 0;
      SendRequestOnly();
      lastAnswered = ReadResponse();
    } else {
      Request().ContentLength = IsIIS5Proxy() ? -1 : FStreamLength;
      SendRequestOnly();
      // On a streaming turn, getting no answer is the outcome the return below counts as success.
      lastAnswered = ReadResponse(cStreamAnswerWaitMs);
    }
    if (lastAnswered) {
      if (IsRedirectResponse(Response()) || IsAuthResponse(Response())) {
        const std::string next = ResolveLocation(Request().URL, Response().Location());
        const TKVXHttpWhatsNext what = ProcessResponse(nullptr);
        if (what == TKVXHttpWhatsNext::wnGoToURL) Request().URL = next;
        if (GetAuthFailed()) break;
        // NTLM authenticates the connection: its last message goes with the streaming POST.
        if (what == TKVXHttpWhatsNext::wnAuthRequest && IsNTLMChallengeStep(Response()))
          established = true;
        // Only the empty probes repeat after a redirect or an authentication round; a streaming
        // turn always leaves at the next check.
        if (!streaming &&
            (what == TKVXHttpWhatsNext::wnGoToURL || what == TKVXHttpWhatsNext::wnAuthRequest))
          continue;
      } else if (Response().ResponseCode == 200) {
        // A 200 to an empty probe opens the way, and the next turn streams.
        established = true;
      } else {
        UtilsLogError(this, "Unexpected POST response: %s", Response().ResponseText);
      }
    }
    if (GetAuthFailed() || streaming) break;
    // This also covers a redirect or auth verdict other than wnGoToURL or wnAuthRequest. A probe
    // with no answer is simply sent again.
    if (lastAnswered && !established) break;  // an answer that neither accepts nor asks
  }
  // Reaching turn 16 counts as failure whatever that turn returned. Example: 200 on the first
  // probe, then the streaming turn times out: turns is 2 and lastAnswered is false, so the result
  // is true.
  if (GetAuthFailed() || turns > cMaxPostTurns - 1) {
    Disconnect();
    return false;
  }
  // A streaming turn that was answered, or a probe that left the loop with an answer, returns
  // false.
  return !lastAnswered;
}

// ---------------------------------------------------------------------------------------------

TKVXHTTPTunnelClientMgr::TKVXHTTPTunnelClientMgr(
    bool AUseSystemProxySettings, TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache)
    : TKVXThreadBase(true), FRandomSuffix(NewTunnelSuffix()) {
  FHTTPTunnelClientRecv =
      std::make_unique<TKVXHTTPTunnelClientRecv>(AUseSystemProxySettings, AProxySettingsCache);
  FHTTPTunnelClientSend = std::make_unique<TKVXHTTPTunnelClientSend>();
  // The receive codec reads from the GET side and the send codec writes to the POST side. Each
  // holds a raw pointer into a unique_ptr member that the manager owns.
  FTCPMsgReceiver = std::make_unique<TKVXTCPMessageReceiver>(FHTTPTunnelClientRecv.get());
  FTCPMsgReceiver->SetUseReadTimeout(true);
  // The limit callbacks let the manager replace a side in place. The send codec calls one callback
  // before its own disconnect and one after.
  FTCPMsgReceiver->FOnLimitReached = [this](IKVXChunkStream*) { ReceiveLimitReached(); };
  FTCPMsgSender = std::make_unique<TKVXTCPMessageSender>(FHTTPTunnelClientSend.get());
  FTCPMsgSender->FOnBeforeLimitReachedDisconnect = [this](IKVXChunkStream*) { BeforeSendLimit(); };
  FTCPMsgSender->FOnAfterLimitReachedDisconnect = [this](IKVXChunkStream*) { AfterSendLimit(); };
}

TKVXHTTPTunnelClientMgr::~TKVXHTTPTunnelClientMgr() {
  UtilsLogDebug(this, "%s.Destroy", "TKVXHTTPTunnelClientMgr");
  // Set first so the limit and disconnect callbacks return early. Shutting the receive connection
  // releases a blocked read so the thread can be joined.
  FDisconnecting = true;
  if (FHTTPTunnelClientRecv) FHTTPTunnelClientRecv->ShutdownConnection();
  TerminateAndWaitFor();
}

void TKVXHTTPTunnelClientMgr::Abort() {
  // Both connections are aborted without waiting, and FDisconnecting keeps the limit callbacks
  // from starting replacements afterwards.
  FDisconnecting = true;
  FHTTPTunnelClientRecv->AbortConnection();
  FHTTPTunnelClientSend->AbortConnection();
}

void TKVXHTTPTunnelClientMgr::SetSecurity(bool AValue, const std::string& ACertificatePath) {
  FHTTPTunnelClientRecv->SetSecurity(AValue, ACertificatePath);
  FHTTPTunnelClientSend->SetSecurity(AValue, ACertificatePath);
}

bool TKVXHTTPTunnelClientMgr::Connect(const std::string& ANickName, const TKVXServer& AServer,
                                      const std::string& AOSVersion,
                                      const std::string& AMeetingID) {
  FMeetingId = AMeetingID;
  FOSVersion = AOSVersion;
  // Every replacement request reuses this same name.
  FNickname = ANickName + FRandomSuffix;
  FDisconnecting = false;
  // The receive side goes first because the send side starts from the proxy details it detected. A
  // throw from either side reaches the caller.
  if (!ConnectReceiveSide(AServer) || !ConnectSendSide(AServer)) return false;
  FConnected = FHTTPTunnelClientRecv->IsConnected() && FHTTPTunnelClientSend->IsConnected();
  if (!FConnected) return false;
  // This is hooked only after both sides are up, so drops during setup never reach
  // SendDisconnected.
  FHTTPTunnelClientSend->FOnDisconnected = [this] { SendDisconnected(); };
  Start();
  return true;
}

bool TKVXHTTPTunnelClientMgr::ConnectReceiveSide(const TKVXServer& AServer) {
  TKVXHTTPTunnelClientRecv& recv = *FHTTPTunnelClientRecv;
  try {
    recv.SetServerHost(AServer.GetAddress());
    recv.SetServerPort(AServer.GetTCPPort());
    recv.ResetAuthTries();
    // The announced length and the codec limit start at FMaxContentLength. After the exchange, the
    // limit follows the stream length as it then stands.
    recv.SetStreamLength(FMaxContentLength);
    FTCPMsgReceiver->SetLimit(FMaxContentLength);
    if (recv.ConnectHTTPTunnel(FNickname, FMeetingId, FOSVersion)) {
      FTCPMsgReceiver->SetLimit(recv.GetStreamLength());
      return true;
    }
  } catch (const std::exception& e) {
    UtilsLogDebug(this, "%s", ExceptionText(e));
    // A failure marks the manager as disconnecting, so its thread and callbacks stay idle.
    FDisconnecting = true;
    throw;
  }
  FDisconnecting = true;
  return false;
}

bool TKVXHTTPTunnelClientMgr::ConnectSendSide(const TKVXServer& AServer) {
  TKVXHTTPTunnelClientSend& send = *FHTTPTunnelClientSend;
  send.SetServerHost(AServer.GetAddress());
  send.SetServerPort(AServer.GetTCPPort());
  send.SetLogin(AServer.GetLogin());
  // What the receive side learned of the proxy (its scheme above all) starts the send side.
  FHTTPTunnelClientRecv->AssignProxyInfosDetected(&send);
  send.ResetAuthTries();
  send.SetStreamLength(FMaxContentLength);
  FTCPMsgSender->SetLimit(FMaxContentLength);
  // There is no handler here, so a throw from the POST reaches the caller of Connect unchanged.
  if (!send.ConnectHTTPTunnel(FNickname, FMeetingId, FOSVersion)) {
    FDisconnecting = true;
    return false;
  }
  FTCPMsgSender->SetLimit(send.GetStreamLength());
  return true;
}

void TKVXHTTPTunnelClientMgr::ExecuteStep() {
  // Receiving is announced before the disconnecting flag is read, so Disconnect either sees
  // this turn or this turn sees Disconnect.
  FReceiving = true;
  // The step is also idle while the receive side is down and not being replaced; during a
  // replacement it goes on reading.
  const bool idle = FDisconnecting || !FConnected ||
                    (!FHTTPTunnelClientRecv->IsConnected() && !FWaitForReceiveReConnection);
  if (idle || Terminated()) {
    FReceiving = false;
    // The short sleep keeps the idle thread from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  try {
    TKVXBytes msg = FTCPMsgReceiver->ReceiveMessage();
    // Empty messages are dropped, and every message is dropped when no receiver is set.
    if (!msg.empty() && FMsgReceiver) FMsgReceiver->Receive(std::move(msg));
  } catch (const EKVXTCPMsgTooLong& e) {
    UtilsLogWarning(this, "RECV: %s.Receive %s", "TKVXHTTPTunnelClientMgr", ExceptionText(e));
    // An over-long message closes the receive connection; Connected then records the drop, which
    // the idle test sees.
    FHTTPTunnelClientRecv->Disconnect();
    FHTTPTunnelClientRecv->Connected();
  } catch (const std::exception& e) {
    UtilsLogDebug(this, "RECV: %s.Receive %s", "TKVXHTTPTunnelClientMgr", ExceptionText(e));
    // Other errors only refresh the stored state.
    FHTTPTunnelClientRecv->Connected();
  }
  FReceiving = false;
}

int32_t TKVXHTTPTunnelClientMgr::Send(TKVXBytes AMsg) {
  // After StopSending, every message is refused with 0.
  if (FStopSending) {
    UtilsLogDebug(this, "%s", "FStopSending active");
    return 0;
  }
  try {
    return FTCPMsgSender->SendMessage(std::move(AMsg));
  } catch (const std::exception&) {
    // Connected records the drop, and on a fall from connected it raises FOnDisconnected, which
    // Connect set to SendDisconnected.
    FHTTPTunnelClientSend->Connected();
    throw;
  }
}

void TKVXHTTPTunnelClientMgr::SetWaitForANewSendConnection(bool AValue) {
  // exchange returns the old value, so the callback fires only on a change.
  if (FWaitForANewSendConnection.exchange(AValue) == AValue) return;
  if (FOnWaitForANewSendConnection) FOnWaitForANewSendConnection(AValue);
}

void TKVXHTTPTunnelClientMgr::BeforeSendLimit() {
  UtilsLogInfo(this, "%s", "Client SEND: Maximum connection bytes sent, disconnecting");
  if (FDisconnecting) return;
  // Set before the codec disconnects, so SendDisconnected ignores the drop this causes and
  // GetConnected still counts the send side.
  SetWaitForANewSendConnection(true);
  UtilsLogInfo(this, "%s", "Client SEND: Disconnecting...");
}

void TKVXHTTPTunnelClientMgr::AfterSendLimit() {
  if (FDisconnecting) return;
  TKVXHTTPTunnelClientSend& send = *FHTTPTunnelClientSend;
  // The old POST is closed first. The replacement uses the same name, meeting and OS version.
  send.Disconnect();
  UtilsLogInfo(this, "%s", "Client SEND: Reconnecting...");
  bool connected = false;
  try {
    // Both the exchange result and the recorded connection state must be true; an exception counts
    // as failure.
    connected = send.ConnectHTTPTunnel(FNickname, FMeetingId, FOSVersion) && send.IsConnected();
  } catch (const std::exception& e) {
    UtilsLogWarning(this, "%s", ExceptionText(e));
  }
  if (connected) {
    SetWaitForANewSendConnection(false);
    UtilsLogInfo(this, "%s", "Client SEND: Reconnected");
    return;
  }
  UtilsLogWarning(this, "%s", "Client SEND: Reconnect Sender not connected !!!");
  // Nothing can be sent any more: the tunnel is lost, and its owner hears it.
  FConnected = false;
  FHTTPTunnelClientRecv->ShutdownConnection();
  RaiseDisconnect();
}

void TKVXHTTPTunnelClientMgr::SendDisconnected() {
  // A drop is ignored while a send-side replacement is pending, because AfterSendLimit reports its
  // own failure. During teardown the drop is passed on.
  if (FWaitForANewSendConnection && !FDisconnecting) return;
  // The receive thread may be reading: its read returns and it sees the closed connection.
  FHTTPTunnelClientRecv->ShutdownConnection();
  RaiseDisconnect();
}

void TKVXHTTPTunnelClientMgr::RaiseDisconnect() {
  // This runs on the receive thread (receive limit), the sender thread (send replacement) or
  // whichever thread noticed the send side drop.
  if (FOnDisconnect) FOnDisconnect();
}

void TKVXHTTPTunnelClientMgr::ReceiveLimitReached() {
  UtilsLogInfo(this, "%s", "Client RECV: Connection limit reached, disconnect");
  // Set before the disconnect so ExecuteStep keeps reading and GetConnected still counts the
  // receive side.
  FWaitForReceiveReConnection = true;
  FHTTPTunnelClientRecv->Disconnect();
  // The side is reconnected in place only while the codec still reports its limit reached and no
  // teardown has started.
  if (!FDisconnecting && FTCPMsgReceiver->LimitReached()) Reconnect(FHTTPTunnelClientRecv.get());
}

bool TKVXHTTPTunnelClientMgr::Reconnect(TKVXBaseHTTPTunnelClient* ASender) {
  UtilsLogInfo(this, "%s", "Client RECV: Reconnect");
  bool connected = false;
  try {
    // The side's own exchange runs again with the stored name. An exception counts as failure and
    // is only logged.
    connected = ASender->ConnectHTTPTunnel(FNickname, FMeetingId, FOSVersion);
  } catch (const std::exception& e) {
    UtilsLogWarning(this, "%s", ExceptionText(e));
  }
  if (connected) {
    UtilsLogInfo(this, "%s", "Client RECV: Reconnected");
    // Clearing the flag makes the idle test depend on the side's real state again.
    FWaitForReceiveReConnection = false;
    return true;
  }
  UtilsLogWarning(this, "%s", "Client RECV: Reconnection failed");
  // A failed replacement counts as losing the whole tunnel.
  FConnected = false;
  RaiseDisconnect();
  return false;
}

bool TKVXHTTPTunnelClientMgr::GetConnected() const {
  // Each side counts while it is connected or while its replacement is pending. Example: during a
  // receive replacement with the send side up, the result stays true.
  return FConnected && FHTTPTunnelClientRecv && FHTTPTunnelClientSend &&
         (FHTTPTunnelClientSend->IsConnected() || FWaitForANewSendConnection) &&
         (FHTTPTunnelClientRecv->IsConnected() || FWaitForReceiveReConnection);
}

void TKVXHTTPTunnelClientMgr::Disconnect() {
  TMethodTrace trace(this, "Disconnect");
  // Set first so the callbacks stop replacing sides while the thread winds down.
  FDisconnecting = true;
  UtilsLogDebug(this, "%s", "Waiting stop receiving");
  // Releases a read the thread may be blocked in.
  FHTTPTunnelClientRecv->ShutdownConnection();
  bool stopped = false;
  // Polls every 5 ms for up to cDisconnectWaitMs (20000 ms), which is at most 4001 checks.
  for (int waited = 0; waited <= cDisconnectWaitMs; waited += 5) {
    if (!FReceiving) {
      stopped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  UtilsLogDebug(
      this, "%s",
      stopped ? "Receiving stopped, disconnecting." : "Receiving not stopped! Disconnect anyway.");
  Terminate();
  // Only a stopped thread is joined and its connection closed. Otherwise Terminate only flags the
  // thread, and the receive connection is not closed here.
  if (stopped) {
    TerminateAndWaitFor();
    FHTTPTunnelClientRecv->Disconnect();
  }
  // The send side is closed in both cases.
  FHTTPTunnelClientSend->Disconnect();
  FConnected = false;
}

}  // namespace kvx
