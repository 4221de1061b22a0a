#pragma once
// The client communicator. Main thread, except Receive (the "Async callback" thread of the
// connection); the stack it reads there is swapped under FStackLock, and the session id and
// both connection flags are atomics because the two threads share them.

#include <atomic>
#include <mutex>
#include <string>

#include "comm/KVXClientCommunicator.h"
#include "comm/KVXNetworkMonitor.h"
#include "comm/message/KVXMsgCommon.h"
#include "comm/network/KVXCommMsgReceiver.h"
#include "comm/network/KVXNetworkClient.h"
#include "comm/qos/KVXCPUManager.h"
#include "comm/qos/KVXCPUUsageManager.h"
#include "comm/qos/KVXQoSManager.h"
#include "comm/remote/KVXCommFramework.h"
#include "config/legacy/KVXServerDefinition.h"
#include "foundation/di/KVXIoCImpl.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/object/KVXFinalizable.h"

namespace kvx {

class TSchedulerThread;

// The link from one connection's network events to the communicator: the release step cuts it,
// so late events of a released connection never reach the owner. Any thread. A call in progress
// on another thread when the link is cut keeps the communicator until it ends, then hands that
// reference to the main thread: the communicator's last release never runs on "Async callback".
class TKVXConnectionLink : public TKVXInterfacedObject, public virtual IKVXNetworkClientCallback {
 public:
  explicit TKVXConnectionLink(TKVXPtr<IKVXNetworkClientCallback> ATarget)
      : FTarget(std::move(ATarget)) {}
  void Cut();
  void Receive(TKVXBytes AData) override;
  void Connected() override;
  void ConnectionFail(TKVXConnectionError AConnectionError, const std::string& AErrorMsg) override;
  void Disconnected() override;

 private:
  void Call(const std::function<void(IKVXNetworkClientCallback&)>& ACall);
  std::mutex FLock;
  TKVXPtr<IKVXNetworkClientCallback> FTarget;
  int FCalls = 0;                                 // in progress
  TKVXPtr<IKVXNetworkClientCallback> FCutTarget;  // cut while calls were in progress
};

class TKVXClientCommunicator : public TKVXInterfacedApplicationContextAware,
                               public virtual IKVXBusReceiver,
                               public virtual IKVXFinalizable,
                               public virtual IKVXNetworkClientCallback,
                               public virtual IKVXCommConnectionCallBack,
                               public virtual IKVXClientCommunicator {
 public:
  static constexpr const char* CCPUManagerName = "CPUManager";
  static constexpr const char* CCPUUsageManagerName = "CPUUsageManager";
  static constexpr const char* CCommFrameWorkName = "CommFrameWork";
  static constexpr const char* CQoSManagerName = "QoSManager";
  static constexpr const char* CNetworkLayerName = "NetworkLayer";
  static constexpr const char* CProxySettingsCacheName = "proxySettingsCache";
  static constexpr const char* CDisconnectionUnwanted = "DisconnectionUnwanted";

  // ACommFrameworkFactory is required ("cff"). AScheduler times the CPU manager and the QoS
  // managers (nullptr: the process's).
  TKVXClientCommunicator(TKVXNetworkLayer ANetworkLayer,
                         TKVXPtr<IKVXCommFrameworkFactory> ACommFrameworkFactory,
                         TKVXPtr<TSchedulerThread> AScheduler = nullptr);
  ~TKVXClientCommunicator() override;

  // IKVXClientCommunicator
  void Connect(const std::string& ANickName, const TKVXServer& AServer, bool AForceConnect,
               const std::string& AMeetingID) override;
  void Disconnect() override;
  std::string GetMyNickname() override;
  void SetOnConnected(TNotifyEvent AValue) override { FOnConnected = std::move(AValue); }
  TNotifyEvent GetOnConnected() override { return FOnConnected; }
  void SetOnConnectRejected(TKVXOnRejectEvent AValue) override {
    FOnConnectRejected = std::move(AValue);
  }
  TKVXOnRejectEvent GetOnConnectRejected() override { return FOnConnectRejected; }
  void SetOnDisconnected(TGetStrProc AValue) override { FOnDisconnected = std::move(AValue); }
  TGetStrProc GetOnDisconnected() override { return FOnDisconnected; }
  void SetOnConnectionError(TNotifyEvent AValue) override {
    FOnConnectionError = std::move(AValue);
  }
  TNotifyEvent GetOnConnectionError() override { return FOnConnectionError; }
  void SetBus(const TKVXPtr<IKVXBus>& AValue) override;
  TKVXPtr<IKVXBus> GetBus() override { return FBus; }

  // IKVXNetworkClientCallback: Receive on the "Async callback" thread, the rest on the main one.
  void Receive(TKVXBytes AData) override;
  void Connected() override;
  void ConnectionFail(TKVXConnectionError AConnectionError, const std::string& AErrorMsg) override;
  void Disconnected() override;

  // IKVXCommConnectionCallBack
  void AuthenticateSuccess() override;
  void AuthenticationFail(TKVXAuthErrCode AAuthErrCode) override;
  void NetworkInactivityDetected() override;

  // IKVXBusReceiver: any thread.
  void BusMessageReceived(const TKVXPtr<IKVXInterface>& APayLoad,
                          const std::string& ASourceChannel) override;

  // The release step, then off the bus.
  void Finalize() override;

  int32_t GetMySessionID() const { return FSessionID.load(); }
  // To the network client, reliable; nothing between connections. Any thread.
  void Send(TNetworkProtocol AProtocol, TKVXMsgPriority APriority, TKVXBytes AMsg);

  // The reject code of an authentication failure.
  static int32_t AuthErrCodeToRejectCode(TKVXAuthErrCode AAuthErrCode);

 private:
  // False when already connected (nothing was done).
  bool TryConnect(const std::string& ANickName, const TKVXServer& AServer, bool AForceConnect,
                  const std::string& AMeetingID);
  void BuildStack(const std::string& ANickName, const TKVXServer& AServer, bool AForceConnect,
                  const std::string& AMeetingID);
  void SiteSetUp(int32_t ASessionID);
  void ReleaseStep();
  void ClearProxySettingsCache();
  // Runs AProc on the main thread through the connection's call manager, holding this object.
  void QueueOnMainThread(std::function<void()> AProc);

  const TKVXNetworkLayer FNetworkLayer;
  TKVXPtr<IKVXCommFrameworkFactory> FCommFrameworkFactory;
  TKVXPtr<IKVXNetworkClientFactory> FNetworkClientFactory;
  TKVXPtr<IKVXQoSManagerFactory> FQoSManagerFactory;
  TKVXPtr<IKVXCPUManager> FCPUManager;
  TKVXPtr<IKVXCPUUsageManager> FCPUUsageManager;

  // The connection's stack and what the site set-up reads on the receiving thread.
  std::mutex FStackLock;
  TKVXPtr<IKVXNetworkClient> FNetworkClient;
  TKVXPtr<TKVXConnectionLink> FLink;
  TKVXPtr<IKVXCommMsgReceiver> FCommMsgReceiver;
  TKVXPtr<IKVXNetworkMonitor> FQoSManager;
  TKVXPtr<IKVXCommFramework> FCommFramework;
  TKVXServer FServer;
  std::string FNickName;
  bool FForceConnect = false;

  std::atomic<int32_t> FSessionID{-1};
  std::atomic<bool> FConnected{false};
  std::atomic<bool> FImminentDisconnection{false};

  bool FCallManagerStarted = false;  // main thread
  TKVXConnectionError FConnectionError = TKVXConnectionError::ceTimeout;
  std::string FConnectionErrorMsg;

  TNotifyEvent FOnConnectionError;
  TNotifyEvent FOnConnected;
  TKVXOnRejectEvent FOnConnectRejected;
  TGetStrProc FOnDisconnected;
  TKVXPtr<IKVXBus> FBus;
};

}  // namespace kvx
