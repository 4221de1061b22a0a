#pragma once
// The client's side of a meeting connection over the fake meeting server's loopback adapter, for
// tests: a network client that carries each packet after its 4-byte little-endian length over
// TCP on 127.0.0.1, and the per-connection stack above it (message builder and receiver with the
// meeting's obfuscation key, the comm framework client), which takes the site id from the first
// packet. The reader thread hands packets to the callback; the test owns the rest.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "comm/message/KVXCommObfuscator.h"
#include "comm/message/KVXCommObfuscatorImpl.h"
#include "comm/network/KVXClientRemoteGatewayImpl.h"
#include "comm/network/KVXCommMsgReceiverImpl.h"
#include "comm/network/KVXNetworkClient.h"
#include "comm/remote/KVXCommFrameworkImpl.h"
#include "foundation/containers/KVXPropertiesImpl.h"
#include "foundation/di/KVXApplicationContext.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx::test {

// TCP to the peer, each packet after its 4-byte length.
class TLoopbackNetworkClient : public TKVXInterfacedObject,
                               public virtual IKVXNetworkClient,
                               public virtual IKVXFinalizable {
 public:
  ~TLoopbackNetworkClient() override { Disconnect(); }
  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>&) override {}
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>&) override {}
  void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
               const TKVXPtr<IKVXNetworkClientCallback>& ACallback) override {
    {
      std::lock_guard lock(FCallbackLock);
      FCallback = ACallback;
    }
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(std::stoi(VariantToText(AParams->GetParam("port")))));
    ::inet_pton(AF_INET, AAddress.c_str(), &to.sin_addr);
    if (::connect(FSocket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ACallback->ConnectionFail(TKVXConnectionError::ceRejected, "connect failed");
      return;
    }
    ACallback->Connected();
    FReader = std::thread([this] { Read(); });
  }
  void Disconnect() override {
    if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
    if (FReader.joinable()) FReader.join();
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
  }
  void Send(TKVXBytes AData) override {
    std::lock_guard lock(FSendLock);
    uint8_t head[4];
    for (int i = 0; i < 4; ++i) head[i] = uint8_t(AData.size() >> (8 * i));
    (void)!::send(FSocket, head, 4, MSG_NOSIGNAL);
    (void)!::send(FSocket, AData.data(), AData.size(), MSG_NOSIGNAL);
  }
  void Send(TKVXBytes AData, bool, TKVXMsgPriority) override { Send(std::move(AData)); }
  void Send(TKVXBytes AData, int64_t, bool, TKVXMsgPriority) override { Send(std::move(AData)); }
  std::string GetNetworkLayerName() override { return "Loopback"; }
  void Finalize() override {
    std::lock_guard lock(FCallbackLock);
    FCallback = nullptr;
  }

 private:
  bool ReadExact(uint8_t* AData, size_t ACount) {
    for (size_t got = 0; got < ACount;) {
      const ssize_t n = ::recv(FSocket, AData + got, ACount - got, 0);
      if (n <= 0) return false;
      got += size_t(n);
    }
    return true;
  }
  void Read() {
    for (;;) {
      uint8_t head[4];
      if (!ReadExact(head, 4)) break;
      const uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (uint32_t(head[3]) << 24);
      TKVXBytes packet(n);
      if (!ReadExact(packet.data(), n)) break;
      if (const auto callback = Callback()) callback->Receive(std::move(packet));
    }
  }

  TKVXPtr<IKVXNetworkClientCallback> Callback() {
    std::lock_guard lock(FCallbackLock);
    return FCallback;
  }

  std::mutex FCallbackLock;
  TKVXPtr<IKVXNetworkClientCallback> FCallback;
  int FSocket = -1;
  std::mutex FSendLock;
  std::thread FReader;
};

// The communicator's part that these tests need: the first packet is the session id, the others
// are comm messages.
class TLoopbackMeetingStack : public TKVXInterfacedObject,
                              public virtual IKVXNetworkClientCallback {
 public:
  TLoopbackMeetingStack(const TKVXPtr<TSchedulerThread>& AScheduler, const std::string& AMeetingID)
      : Framework(MakeKVX<TKVXCommFrameworkClient>(
            NewApplicationContext(), nullptr, MakeKVX<TKVXClientRemoteGateway>(Network, Builder),
            AScheduler)) {
    const TKVXBytes key = BuildObfuscationKey(AMeetingID);
    Builder->SetKey(key);
    Receiver->SetKey(key);
  }
  void Receive(TKVXBytes AData) override {
    if (SiteID < 0) {
      const std::string text = Utf16ToUtf8(
          std::string_view(reinterpret_cast<const char*>(AData.data()), AData.size()), true);
      const int32_t site = std::stoi(text);
      Framework->SetSiteID(site);
      SiteID = site;  // only now may the test connect
      return;
    }
    if (!Receiver->HandleMsg(std::move(AData))) ++NotComm;
  }
  void Connected() override {}
  void ConnectionFail(TKVXConnectionError, const std::string&) override {}
  void Disconnected() override {}

  const TKVXPtr<TKVXCommObfuscatorAndMsgBuilder> Builder =
      MakeKVX<TKVXCommObfuscatorAndMsgBuilder>(MakeKVX<TKVXRemoteGatewayMsgBuilder>());
  const TKVXPtr<TLoopbackNetworkClient> Network = MakeKVX<TLoopbackNetworkClient>();
  const TKVXPtr<TKVXCommFrameworkClient> Framework;
  const TKVXPtr<TKVXCommMsgReceiver> Receiver =
      MakeKVX<TKVXCommMsgReceiver>(Framework->GetGateway());
  std::atomic<int32_t> SiteID{-1};
  std::atomic<int> NotComm{0};
};

}  // namespace kvx::test
