/*
 * Test doubles for the neighbours of the comm classes. A receiver keeps each delivered message
 * under a mutex and lets a test wait for a count. A gateway records the site ids it is given and
 * each relay. A network client stores each send with its channel, reliability and priority.
 * MsgFrom turns a source address and text into a received message.
 */
#pragma once
// Stand-ins for the neighbours of the comm classes: a recording receiver, a recording gateway and
// a network client that keeps what it is asked to send. Any thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm/message/KVXCommEndPoint.h"
#include "comm/message/KVXCommGateway.h"
#include "comm/message/KVXCommMsgFormatImpl.h"
#include "comm/network/KVXNetworkClient.h"

namespace kvx::test {

// Keeps every message; OnReceive runs first (it may block or raise).
class TRecordingReceiver : public TKVXInterfacedObject, public virtual IKVXCommReceiver {
 public:
  std::function<void(const TKVXPtr<IKVXCommReceivedMsg>&)> OnReceive;

  void Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) override {
    // The hook runs before the lock is taken, so a hook that blocks does not hold FLock, and Msgs
    // and WaitForCount stay usable meanwhile. A hook that throws leaves the message unrecorded.
    if (OnReceive) OnReceive(AReceivedMsg);
    std::lock_guard lock(FLock);
    FMsgs.push_back(AReceivedMsg);
    FChanged.notify_all();
  }
  // Returns a copy taken under the lock, so callers can iterate it while messages keep arriving.
  std::vector<TKVXPtr<IKVXCommReceivedMsg>> Msgs() {
    std::lock_guard lock(FLock);
    return FMsgs;
  }
  size_t Count() { return Msgs().size(); }
  // Returns false after 10 seconds without reaching the count. The predicate is checked first, so
  // a count reached before the call returns true at once.
  bool WaitForCount(size_t ACount) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::seconds(10),
                             [&] { return FMsgs.size() >= ACount; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TKVXPtr<IKVXCommReceivedMsg>> FMsgs;
};

// Records each relay as one entry.
class TRecordingGateway : public TKVXInterfacedObject, public virtual IKVXCommGateway {
 public:
  struct TRelay {
    TKVXPtr<IKVXCommReceivedMsg> Msg;
    TKVXCommAddressArray Targets;
    // Lets a test tell which Relay overload was called.
    bool List = false;  // the list form was used
    bool Reliable = false;
    TKVXMsgPriority Priority = TKVXMsgPriority::mpNormal;
  };
  std::vector<int32_t> SiteIDs;
  std::vector<TRelay> Relays;

  void SetLocalSiteID(int32_t ALocalSiteID) override { SiteIDs.push_back(ALocalSiteID); }
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AMsg, const TKVXCommAddress& ATarget,
             bool AReliable, TKVXMsgPriority APriority) override {
    // The single-target form is stored as a one-element array with List false.
    Relays.push_back({AMsg, {ATarget}, false, AReliable, APriority});
  }
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AMsg, const TKVXCommAddressArray& ATargets,
             bool AReliable, TKVXMsgPriority APriority) override {
    Relays.push_back({AMsg, ATargets, true, AReliable, APriority});
  }
};

// Keeps what it is asked to send; connection operations do nothing.
class TFakeNetworkClient : public TKVXInterfacedObject, public virtual IKVXNetworkClient {
 public:
  struct TSent {
    TKVXBytes Data;
    int64_t LogicalChannel = 0;
    bool Reliable = false;
    TKVXMsgPriority Priority = TKVXMsgPriority::mpNormal;
  };
  std::vector<TSent> Sent;

  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>&) override {}
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>&) override {}
  void Connect(const std::string&, const TKVXPtr<IKVXProperties>&,
               const TKVXPtr<IKVXNetworkClientCallback>&) override {}
  void Disconnect() override {}
  // The shorter overloads fill in defaults. With no arguments beyond the data, that is channel 1,
  // reliable, high priority; with reliability and priority given, only the channel defaults to 1.
  void Send(TKVXBytes AData) override { Send(std::move(AData), 1, true, TKVXMsgPriority::mpHigh); }
  void Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) override {
    Send(std::move(AData), 1, AReliable, APriority);
  }
  void Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
            TKVXMsgPriority APriority) override {
    Sent.push_back({std::move(AData), ALogicalChannel, AReliable, APriority});
  }
  std::string GetNetworkLayerName() override { return "Fake"; }
};

inline TKVXPtr<IKVXCommReceivedMsg> MsgFrom(const TKVXCommAddress& ASource, std::string AText) {
  return MakeKVX<TKVXCommReceivedMsg>(ASource, TKVXCommMsg(std::string_view(AText)));
}
}  // namespace kvx::test
