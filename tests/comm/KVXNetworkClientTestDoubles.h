#pragma once
// Test doubles of the network client tests: an owner's callback that records its events (from
// any thread) and can wait for them, one whose release waits for a sending thread, an inner
// client driven by the test, and a monitor that counts what it is fed.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommTestDoubles.h"
#include "KVXTestLogCapture.h"
#include "comm/KVXNetworkMonitor.h"
#include "comm/network/KVXNetworkClient.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/object/KVXFinalizable.h"

namespace kvx::test {

// Events as one text: "Connected;Receive 3;Disconnected;".
class TRecordingCallback : public TKVXInterfacedObject, public virtual IKVXNetworkClientCallback {
 public:
  void Connected() override { Add("Connected"); }
  void ConnectionFail(TKVXConnectionError AError, const std::string& AErrorMsg) override {
    Add("ConnectionFail " + std::to_string(int(AError)) + " " + AErrorMsg);
  }
  void Disconnected() override { Add("Disconnected"); }
  void Receive(TKVXBytes AData) override {
    std::lock_guard lock(FLock);
    FReceived.push_back(std::move(AData));
    FEvents += "Receive " + std::to_string(FReceived.back().size()) + ";";
    FChanged.notify_all();
  }

  std::string Events() {
    std::lock_guard lock(FLock);
    return FEvents;
  }
  std::vector<TKVXBytes> Received() {
    std::lock_guard lock(FLock);
    return FReceived;
  }
  // Waits until the events contain AText (generous time-out: other threads report them).
  bool WaitFor(const std::string& AText,
               std::chrono::milliseconds ATimeout = std::chrono::seconds(10)) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, ATimeout,
                             [&] { return FEvents.find(AText) != std::string::npos; });
  }
  size_t Count(const std::string& AEvent) {
    const std::string events = Events();
    size_t n = 0;
    for (size_t at = events.find(AEvent + ";"); at != std::string::npos;
         at = events.find(AEvent + ";", at + 1))
      ++n;
    return n;
  }

 private:
  void Add(const std::string& AEvent) {
    std::lock_guard lock(FLock);
    FEvents += AEvent + ";";
    FChanged.notify_all();
  }
  std::mutex FLock;
  std::condition_variable FChanged;
  std::string FEvents;
  std::vector<TKVXBytes> FReceived;
};

// An owner whose release waits for a thread that sends through AClient, as the asynchronous
// callback's release waits for its "Async callback" thread, which may be answering a packet.
// A client that releases its owner's callback under the lock its Send takes never returns.
class TSendingOnReleaseCallback : public TRecordingCallback {
 public:
  explicit TSendingOnReleaseCallback(IKVXNetworkClient& AClient) : FClient(AClient) {}
  ~TSendingOnReleaseCallback() override {
    std::thread([this] { FClient.Send(TKVXBytes{'b', 'y', 'e'}); }).join();
  }

 private:
  IKVXNetworkClient& FClient;
};

// An inner client: it records what it is asked and keeps the callback for the test to call.
// Connect may come on another thread (the automatic client's fallback): wait for it first.
class TScriptedNetworkClient : public TFakeNetworkClient, public virtual IKVXFinalizable {
 public:
  struct TConnect {
    std::string Address;
    TKVXPtr<IKVXProperties> Params;
  };

  explicit TScriptedNetworkClient(std::string AName) : FName(std::move(AName)) {}

  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>&) override { ++Settings; }
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>&) override { ++Settings; }
  void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
               const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) override {
    std::lock_guard lock(FConnectLock);
    Connects.push_back({AAddress, AParams});
    FCallback = AClientCallback;
    FConnected.notify_all();
  }
  bool WaitForConnects(size_t ACount) {
    std::unique_lock lock(FConnectLock);
    return FConnected.wait_for(lock, std::chrono::seconds(60),
                               [&] { return Connects.size() >= ACount; });
  }
  void Disconnect() override { ++Disconnects; }
  std::string GetNetworkLayerName() override { return FName; }
  void Finalize() override {
    Finalized = true;
    FCallback = nullptr;
  }

  const TKVXPtr<IKVXNetworkClientCallback>& Callback() const { return FCallback; }

  std::vector<TConnect> Connects;
  int Disconnects = 0;
  int Settings = 0;
  bool Finalized = false;

 private:
  const std::string FName;
  std::mutex FConnectLock;
  std::condition_variable FConnected;
  TKVXPtr<IKVXNetworkClientCallback> FCallback;
};

class TCountingMonitor : public TKVXInterfacedObject, public virtual IKVXNetworkMonitor {
 public:
  void HandlePushMsgInQueue(std::span<const uint8_t> AMsg) override {
    std::lock_guard lock(FLock);
    Pushed.emplace_back(AMsg.begin(), AMsg.end());
  }
  void HandleReceiveMsg(std::span<const uint8_t>) override {}
  void SetID(int32_t) override {}
  int32_t GetID() override { return 0; }
  std::vector<TKVXBytes> PushedMessages() {
    std::lock_guard lock(FLock);
    return Pushed;
  }

 private:
  std::mutex FLock;
  std::vector<TKVXBytes> Pushed;
};

inline bool HasLine(TLogCapture& ALog, const std::string& ALine) {
  const auto lines = ALog.Lines();
  return std::find(lines.begin(), lines.end(), ALine) != lines.end();
}

}  // namespace kvx::test
