#pragma once
// The HTTP/1.x tunnel: a GET whose response body streams chunked messages from the server and
// a POST whose request body streams them to it, paired by the server through one user name
// (nickname and a random suffix). A side that carried its announced length is replaced without
// a break in the message flow.
// Threads: Connect on the caller's (it blocks through both exchanges); the manager's own
// thread receives and calls the message receiver; Send (and the send-side replacement inside
// it) on the network sender thread; Disconnect on the owner's. Flags are atomic.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "comm/network/KVXNetworkClient.h"
#include "comm/network/tunnel/KVXCommunicatorBase.h"
#include "comm/proxy/KVXProxyManager.h"
#include "config/legacy/KVXServerDefinition.h"
#include "foundation/threads/KVXThreadObjects.h"

namespace kvx {

// One side of the tunnel: the proxy manager's connection, seen by a chunk codec as its stream.
class TKVXBaseHTTPTunnelClient : public TKVXProxyManager, public IKVXChunkStream {
 public:
  static constexpr const char* cTunnelPath = "/KVX_http_tunneled_connection/index.html";

  TKVXBaseHTTPTunnelClient();

  virtual bool ConnectHTTPTunnel(const std::string& ANickName, const std::string& AMeetingId,
                                 const std::string& AOSVersion) = 0;
  // TLS on or off (the certificate folder is kept for the TLS layer's users).
  void SetSecurity(bool AValue, const std::string& ACertificatePath);
  // Also records the answer for IsConnected.
  bool Connected() override;
  // Any thread: the answer of the last Connected query.
  bool IsConnected() const { return FConnectedState.load(); }
  // The announced length of this side's stream.
  int64_t GetStreamLength() const { return FStreamLength; }
  void SetStreamLength(int64_t AValue) { FStreamLength = AValue; }
  // The disconnection event passed on (set before the tunnel runs).
  std::function<void()> FOnDisconnected;

  void WriteChunk(std::span<const uint8_t> AHeader, std::span<const uint8_t> APayload) override;
  size_t ReadSome(uint8_t* ABuffer, size_t ASize) override;
  void SetReadTimeout(int AMilliseconds) override { FChunkReadTimeout = AMilliseconds; }

 protected:
  // "%s.DoOnDisconnected ignore=%d"; passed on unless FIgnoreDisconnect.
  void DoOnDisconnected() override;
  std::string TunnelURL(const std::string& AQuery) const;

  std::atomic<bool> FIgnoreDisconnect{false};
  int64_t FStreamLength = 0;

 private:
  std::atomic<bool> FConnectedState{false};
  std::string FWriteBuffer;
  int FChunkReadTimeout = 0;
};

class TKVXHTTPTunnelClientRecv : public TKVXBaseHTTPTunnelClient {
 public:
  TKVXHTTPTunnelClientRecv(bool AUseSystemProxySettings,
                           TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache);
  bool ConnectHTTPTunnel(const std::string& ANickName, const std::string& AMeetingId,
                         const std::string& AOSVersion) override;

 private:
  bool SendGet(const std::string& AURL);
  // True when the probe without proxy already got the 200.
  bool ProbeWithoutProxy(const std::string& AURL);

  bool FUseSystemProxySettings;
  TKVXPtr<IKVXProxySettingsCache> FProxySettingsCache;
};

class TKVXHTTPTunnelClientSend : public TKVXBaseHTTPTunnelClient {
 public:
  static constexpr int cStreamAnswerWaitMs = 250;
  static constexpr int cMaxPostTurns = 16;

  bool ConnectHTTPTunnel(const std::string& ANickName, const std::string& AMeetingId,
                         const std::string& AOSVersion) override;
  void SetLogin(const std::string& AValue) { FLogin = AValue; }

 private:
  bool SendPost(const std::string& AURL);
  std::string FLogin;
};

class TKVXHTTPTunnelClientMgr : public TKVXThreadBase {
 public:
  static constexpr int64_t cMaxContentLength = 2146435072;  // 2047 MiB
  static constexpr int cDisconnectWaitMs = 20000;

  TKVXHTTPTunnelClientMgr(bool AUseSystemProxySettings,
                          TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache);
  ~TKVXHTTPTunnelClientMgr() override;

  bool Connect(const std::string& ANickName, const TKVXServer& AServer,
               const std::string& AOSVersion, const std::string& AMeetingID);
  void Disconnect();
  bool Reconnect(TKVXBaseHTTPTunnelClient* ASender);
  // Any thread: a Connect in progress, and every exchange after it, fail at once (the owner
  // then tears the tunnel down).
  void Abort();
  int32_t Send(TKVXBytes AMsg);
  void StopSending() { FStopSending = true; }
  void SetSecurity(bool AValue, const std::string& ACertificatePath);
  void SetWaitForANewSendConnection(bool AValue);
  bool GetConnected() const;
  // The send side's codec: the sender thread finishes a message it left pending.
  TKVXTCPMessageSender& ChunkSender() { return *FTCPMsgSender; }
  const std::string& GetRandomSuffix() const { return FRandomSuffix; }

  // Set before Connect.
  void SetMsgReceiver(TKVXPtr<IKVXMsgReceiver> AReceiver) { FMsgReceiver = std::move(AReceiver); }
  std::function<void(bool)> FOnWaitForANewSendConnection;
  std::function<void()> FOnDisconnect;
  // Both directions' stream length (tests make it small to see the replacements).
  void SetMaxContentLength(int64_t AValue) { FMaxContentLength = AValue; }
  // Of each read on the receive side (10000 ms by default).
  void SetReadTimeOut(int32_t AValue) { FTCPMsgReceiver->SetReadTimeOut(AValue); }
  TKVXBaseHTTPTunnelClient& ReceiveClient() { return *FHTTPTunnelClientRecv; }
  TKVXBaseHTTPTunnelClient& SendClient() { return *FHTTPTunnelClientSend; }

 protected:
  void ExecuteStep() override;

 private:
  bool ConnectReceiveSide(const TKVXServer& AServer);
  bool ConnectSendSide(const TKVXServer& AServer);
  void BeforeSendLimit();
  void AfterSendLimit();
  void SendDisconnected();
  void ReceiveLimitReached();
  void RaiseDisconnect();

  std::unique_ptr<TKVXHTTPTunnelClientRecv> FHTTPTunnelClientRecv;
  std::unique_ptr<TKVXHTTPTunnelClientSend> FHTTPTunnelClientSend;
  std::unique_ptr<TKVXTCPMessageReceiver> FTCPMsgReceiver;
  std::unique_ptr<TKVXTCPMessageSender> FTCPMsgSender;
  TKVXPtr<IKVXMsgReceiver> FMsgReceiver;
  int64_t FMaxContentLength = cMaxContentLength;
  std::string FRandomSuffix;
  std::string FNickname;
  std::string FMeetingId;
  std::string FOSVersion;
  std::atomic<bool> FReceiving{false};
  std::atomic<bool> FStopSending{false};
  std::atomic<bool> FConnected{false};
  std::atomic<bool> FDisconnecting{false};
  std::atomic<bool> FWaitForANewSendConnection{false};
  std::atomic<bool> FWaitForReceiveReConnection{false};
};

// The tunnel's random suffix: a number from 0 to 2147483646 from the system's CSPRNG, "%x".
std::string NewTunnelSuffix();

}  // namespace kvx
