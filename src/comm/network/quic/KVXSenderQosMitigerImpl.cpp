/*
 * Wraps another network client and paces what it sends. High-priority messages go straight
 * through, and all others are queued. The "QoS Mitiger" thread, started in the constructor,
 * releases at most one queued message per turn of about a millisecond, and only while the
 * estimator's figure for released traffic is below the bandwidth last set by HandleQoSResults. The
 * mitiger passes itself to the wrapped client as its callback, then relays each event to the
 * owner's callback under FCallbackLock. Finalize closes the pacing turns under FTurnLock before it
 * unhooks and finalizes anything, and the destructor joins the thread.
 */
#include "comm/network/quic/KVXSenderQosMitigerImpl.h"

#include <chrono>
#include <cmath>

#include "comm/KVXNetworkMonitor.h"
#include "comm/qos/KVXRealTimeBandwidthEstimator.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadBase.h"
#include "foundation/threads/KVXThreadObjects.h"

namespace kvx {

TKVXSenderQosMitiger::TKVXSenderQosMitiger(TKVXPtr<IKVXNetworkClient> ANetworkClient,
                                           TKVXPtr<IKVXClock> AClock)
    : FNetworkClient(std::move(ANetworkClient)),
      FNormalPrioriyMsgQueue(MakeKVX<TKVXThreadInterfaceQueue>()),
      FBandwidthEstimator(
          MakeKVX<TKVXRealTimeBandwidthEstimator>(NewChronometer(std::move(AClock)))) {
  KVX_ASSERT(FNetworkClient, "naqnc");
  FThread = std::thread(&TKVXSenderQosMitiger::Execute, this);
}

TKVXSenderQosMitiger::~TKVXSenderQosMitiger() {
  UtilsLogDebug(this, "TKVXSenderQosMitiger.Destroy");
  // Without Finalize the thread stops here, and join waits for a turn in flight before the members
  // Execute uses are destroyed.
  FTerminated = true;
  if (FThread.joinable()) FThread.join();
  UtilsLogDebug(this, "/TKVXSenderQosMitiger.Destroy");
}

void TKVXSenderQosMitiger::Execute() {
  SetCurrentThreadName("QoS Mitiger");
  while (!FTerminated) {
    {
      std::lock_guard lock(FTurnLock);
      // Checked again under the lock: once Finalize has set the flag while holding FTurnLock, no
      // paced message leaves.
      if (FTerminated) break;
      // FMitigedBandwidth is 0 until the first QoS result, so a message leaves only while the
      // estimate is below the value last set there.
      if (FBandwidthEstimator->GetEstimatedBandWidth() < FMitigedBandwidth.GetValue()) {
        // Only a popped item that supports IKVXMsgToSend is sent; otherwise the turn passes idle.
        if (const auto msg = Supports<IKVXMsgToSend>(FNormalPrioriyMsgQueue->Pop())) {
          const TKVXBytes& data = msg->GetData();
          // The length is counted before the send, whether or not the wrapped client manages it.
          FBandwidthEstimator->AddMsgLength(int32_t(data.size()));
          FNetworkClient->Send(data, msg->GetLogicalChannel(), msg->GetIsReliavle(),
                               msg->GetPriority());
        }
      }
    }
    FTurns.fetch_add(1);
    // The sleep is outside FTurnLock, so Finalize can take the lock between turns.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Cleared once the loop has ended; IsPacing reports it.
  FPacing = false;
}

void TKVXSenderQosMitiger::SetProxytSettings(
    const TKVXPtr<IKVXProxySettingsCache>& AProxySettingsCache) {
  FNetworkClient->SetProxytSettings(AProxySettingsCache);
}

void TKVXSenderQosMitiger::SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) {
  FNetworkMonitor = ANetworkMonitor;
  // Registers for HandleQoSResults, which sets the pacing limit; Finalize removes the
  // registration.
  if (const auto list = Supports<IKVXQoSAwareList>(FNetworkMonitor))
    list->Add(TKVXPtr<IKVXQoSAware>(this));
  FNetworkClient->SetNetworkMonitor(ANetworkMonitor);
}

void TKVXSenderQosMitiger::Connect(const std::string& AAddress,
                                   const TKVXPtr<IKVXProperties>& AParams,
                                   const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) {
  {
    std::lock_guard lock(FCallbackLock);
    // Stored before the wrapped Connect, so events raised during that call already reach the
    // owner.
    FClientCallback = AClientCallback;
  }
  FNetworkClient->Connect(AAddress, AParams, TKVXPtr<IKVXNetworkClientCallback>(this));
}

void TKVXSenderQosMitiger::Disconnect() { FNetworkClient->Disconnect(); }

void TKVXSenderQosMitiger::Send(TKVXBytes AData) {
  // The overloads without a channel use channel 1.
  Send(std::move(AData), 1, true, TKVXMsgPriority::mpHigh);
}

void TKVXSenderQosMitiger::Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) {
  Send(std::move(AData), 1, AReliable, APriority);
}

void TKVXSenderQosMitiger::Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
                                TKVXMsgPriority APriority) {
  // After Finalize or destruction even high-priority messages are dropped.
  if (FTerminated) return;
  if (APriority == TKVXMsgPriority::mpHigh)
    FNetworkClient->Send(std::move(AData), ALogicalChannel, AReliable, APriority);
  else
    FNormalPrioriyMsgQueue->Push(
        MakeKVX<TKVXMSgToSend>(std::move(AData), ALogicalChannel, AReliable, APriority));
}

std::string TKVXSenderQosMitiger::GetNetworkLayerName() {
  return FNetworkClient->GetNetworkLayerName();
}

void TKVXSenderQosMitiger::Connected() {
  CallOwner([](IKVXNetworkClientCallback& AOwner) { AOwner.Connected(); });
}

void TKVXSenderQosMitiger::ConnectionFail(TKVXConnectionError AConnectionError,
                                          const std::string& AErrorMsg) {
  CallOwner([&](IKVXNetworkClientCallback& AOwner) {
    AOwner.ConnectionFail(AConnectionError, AErrorMsg);
  });
}

void TKVXSenderQosMitiger::Disconnected() {
  CallOwner([](IKVXNetworkClientCallback& AOwner) { AOwner.Disconnected(); });
}

void TKVXSenderQosMitiger::Receive(TKVXBytes AData) {
  CallOwner([&](IKVXNetworkClientCallback& AOwner) { AOwner.Receive(std::move(AData)); });
}

void TKVXSenderQosMitiger::CallOwner(const std::function<void(IKVXNetworkClientCallback&)>& ACall) {
  // The local copy outlives the lock: the owner may drop its last reference in the call.
  TKVXPtr<IKVXNetworkClientCallback> callback;
  // The lock stays held during the call, so Finalize on another thread waits for it. Being
  // recursive, it lets the owner call Finalize from inside the callback.
  std::lock_guard lock(FCallbackLock);
  callback = FClientCallback;
  if (callback) ACall(*callback);
}

void TKVXSenderQosMitiger::HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                                            const TKVXNetworkFlowAnalysis&, int32_t, int32_t) {
  // For example, an upload Max of 1001 gives lround(300.3) = 300.
  FMitigedBandwidth.SetValue(int32_t(std::lround(double(AUpload.Max) * 0.3)));
}

void TKVXSenderQosMitiger::Finalize() {
  TFinalizableInterfacedObject::Finalize();
  UtilsLogDebug(this, "TKVXSenderQosMitiger.Finalize");
  {
    // A turn in flight finishes its release first; none starts after.
    std::lock_guard lock(FTurnLock);
    FTerminated = true;
  }
  if (FNetworkMonitor) {
    if (const auto list = Supports<IKVXQoSAwareList>(FNetworkMonitor))
      list->Remove(TKVXPtr<IKVXQoSAware>(this));
  }
  // Only a wrapped client that supports IKVXFinalizable is finalized; this stops its events
  // reaching the mitiger.
  if (const auto finalizable = Supports<IKVXFinalizable>(FNetworkClient)) finalizable->Finalize();
  {
    TKVXPtr<IKVXNetworkClientCallback> old;
    std::lock_guard lock(FCallbackLock);
    // The lock was declared after old, so it is released first and the owner's reference is
    // dropped outside it.
    old = std::move(FClientCallback);
  }
  UtilsLogDebug(this, "/TKVXSenderQosMitiger.Finalize");
}

}  // namespace kvx
