#pragma once
// A network client around another (the QUIC one) that paces normal-priority messages: one per
// millisecond turn while the traffic it released stays under 30 % of the measured upload
// maximum; high-priority messages pass at once.
// Send from any thread; callbacks from the wrapped client's threads; QoS results from the QoS
// thread; Connect, Disconnect and Finalize from the owner's thread. The pacing thread is
// "QoS Mitiger".

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "comm/network/KVXNetworkClient.h"
#include "comm/network/quic/KVXThreadSafe.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/object/KVXQoSAware.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

class IKVXBandwidthEstimator;
class IKVXThreadInterfaceQueue;

class IKVXMsgToSend : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B2E8C41-7D3A-4F19-A6C2-9E0B1D4F7A35}");
  virtual const TKVXBytes& GetData() = 0;
  virtual int64_t GetLogicalChannel() = 0;
  virtual bool GetIsReliavle() = 0;
  virtual TKVXMsgPriority GetPriority() = 0;
};

class TKVXMSgToSend : public TKVXInterfacedObject, public virtual IKVXMsgToSend {
 public:
  TKVXMSgToSend(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable, TKVXMsgPriority APriority)
      : FData(std::move(AData)),
        FLogicalChannel(ALogicalChannel),
        FReliable(AReliable),
        FPriority(APriority) {}
  const TKVXBytes& GetData() override { return FData; }
  int64_t GetLogicalChannel() override { return FLogicalChannel; }
  bool GetIsReliavle() override { return FReliable; }
  TKVXMsgPriority GetPriority() override { return FPriority; }

 private:
  const TKVXBytes FData;
  const int64_t FLogicalChannel;
  const bool FReliable;
  const TKVXMsgPriority FPriority;
};

class TKVXSenderQosMitiger : public TFinalizableInterfacedObject,
                             public virtual IKVXNetworkClient,
                             public virtual IKVXNetworkClientCallback,
                             public virtual IKVXQoSAware {
 public:
  // ANetworkClient is required (assertion "naqnc"). AClock times the released traffic
  // (nullptr: the system clock).
  explicit TKVXSenderQosMitiger(TKVXPtr<IKVXNetworkClient> ANetworkClient,
                                TKVXPtr<IKVXClock> AClock = nullptr);
  ~TKVXSenderQosMitiger() override;

  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>& AProxySettingsCache) override;
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) override;
  void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
               const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) override;
  void Disconnect() override;
  void Send(TKVXBytes AData) override;
  void Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) override;
  void Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
            TKVXMsgPriority APriority) override;
  std::string GetNetworkLayerName() override;

  void Connected() override;
  void ConnectionFail(TKVXConnectionError AConnectionError, const std::string& AErrorMsg) override;
  void Disconnected() override;
  void Receive(TKVXBytes AData) override;

  void HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                        const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                        int32_t ACurrentDownload) override;

  // Stops the pacing (queued messages stay unsent), unhooks the QoS listener and finalizes the
  // wrapped client; nothing is sent afterwards.
  void Finalize() override;

  int32_t GetMitigedBandwidth() { return FMitigedBandwidth.GetValue(); }
  // Turns the pacing thread has taken, and whether it still runs (for tests).
  uint64_t GetTurnCount() const { return FTurns.load(); }
  bool IsPacing() const { return FPacing.load(); }

 private:
  void Execute();
  void CallOwner(const std::function<void(IKVXNetworkClientCallback&)>& ACall);

  const TKVXPtr<IKVXNetworkClient> FNetworkClient;
  const TKVXPtr<IKVXThreadInterfaceQueue> FNormalPrioriyMsgQueue;
  const TKVXPtr<IKVXBandwidthEstimator> FBandwidthEstimator;
  TKVXThreadSafeInteger FMitigedBandwidth;

  std::recursive_mutex FCallbackLock;  // a callback may finalize the mitiger
  TKVXPtr<IKVXNetworkClientCallback> FClientCallback;
  TKVXPtr<IKVXNetworkMonitor> FNetworkMonitor;  // the owner's thread only

  // Held over a turn's release, so that once Finalize has it no paced message leaves.
  std::mutex FTurnLock;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FPacing{true};
  std::atomic<uint64_t> FTurns{0};
  std::thread FThread;
};

}  // namespace kvx
