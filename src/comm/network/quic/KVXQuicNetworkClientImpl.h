#pragma once
// The network client of nlQuic over the QUIC library: one library channel per logical channel,
// reliability and priority, opened on demand and closed after ten idle seconds; the connection
// query as the first message; the server's certificate checked by the TLS layer.
// Connect, Disconnect and Finalize from the owner's thread; Send from any thread (serialised);
// the library's callbacks on the "QUIC libev" loop thread; the idle sweep on a scheduler worker.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "comm/network/quic/KVXQuicChannel.h"
#include "comm/network/quic/KVXQuicCommon.h"
#include "comm/network/quic/KVXQuicNetworkClient.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {

// What a library failure text means to the owner.
struct TQuicFailure {
  TKVXConnectionError Error;
  std::string Text;
};
// "timeout" and "certificate" (exactly) are named; anything else is a refusal with its text.
TQuicFailure QuicConnectionFailure(std::string_view AMessage);

class TKVXQuicNetworkClient : public TKVXInterfacedObject,
                              public virtual IKVXNetworkClient,
                              public virtual IKVXQuicheNetworkClient,
                              public virtual IKVXFinalizable {
 public:
  static constexpr int64_t CGreetingChannel = INT64_MAX;
  static constexpr uint32_t CIdleSweepMs = 10000;
  static constexpr uint32_t CMaxIdleMs = 9999;  // older channels are closed
  static constexpr int CDefaultPort = 443;

  // AScheduler runs the idle sweep and its clock gives the packet times (nullptr: the
  // process's scheduler).
  explicit TKVXQuicNetworkClient(TKVXPtr<TSchedulerThread> AScheduler = nullptr);
  ~TKVXQuicNetworkClient() override;

  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>&) override {}
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) override;
  // Port: the bag's "port", else 443. One connection per client.
  void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
               const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) override;
  void Disconnect() override;
  void Send(TKVXBytes AData) override;
  void Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) override;
  void Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
            TKVXMsgPriority APriority) override;
  std::string GetNetworkLayerName() override { return "Quic"; }

  void SetDeadline(int64_t, bool, TKVXMsgPriority, int64_t) override {}

  // After it returns no event reaches the old callback.
  void Finalize() override;

  // What the loop thread and the sweep use beyond the client's life.
  struct TShared;

 private:
  static int32_t VerifyCertCallback(void* AUser, const uint8_t* ADer, size_t ALength,
                                    int32_t AError);
  static void ConnectedCallback(void* AUser);
  static void DisconnectedCallback(void* AUser);
  static void ConnectionFailCallback(void* AUser, int32_t ACode, const char* AMessage);
  static void MessageReceivedCallback(void* AUser, const uint8_t* ACid, size_t ACidLength,
                                      const uint8_t* AMessage, size_t ALength,
                                      uint64_t AMessageNumber, int64_t AChannelId,
                                      uint64_t AMessageSeqnum);

  void Run(int APort);
  void StartSweep();
  void StopSweep();
  void ReportConnectionFail(TKVXConnectionError AError, const std::string& AText);
  // Calls the owner under the callback lock; without one, warns when asked to.
  void CallOwner(bool AWarnWithout, const std::function<void(IKVXNetworkClientCallback&)>& ACall);

  const std::shared_ptr<TShared> FShared;
  const TKVXPtr<TSchedulerThread> FScheduler;
  const TKVXPtr<IKVXQuicStat> FQuicStat;  // the process's, when asked for
  nc_callback FCRecordCallBack{};
  std::atomic<bool> FCanSend{false};
  std::atomic<bool> FDisconnectAsked{false};
  std::string FAddress;  // both set before the loop thread starts
  std::string FPath;
  std::thread FThread;
  TKVXPtr<IKVXNetworkMonitor> FNetworkMonitor;  // under the send lock
  TKVXClientSecureLayer FClientSecureLayer;     // the loop thread's only

  // Held while the owner is called, so that Finalize waits for a call in flight.
  std::recursive_mutex FCallbackLock;
  TKVXPtr<IKVXNetworkClientCallback> FClientCallback;

  std::mutex FChronoLock;
  TKVXChronoTrigger::TChronoInfos FChronoInfos;
  TKVXChronoTrigger::TChrono FChrono;
};

}  // namespace kvx
