#pragma once
// The network client of nlTCP: one plain TCP connection (no TLS, no proxy, as the server speaks
// it) carrying TTCPMsg frames. Connect blocks, raises when the connection cannot be made, and
// sends the hello before it returns; the "TCP Read" thread delivers data frames. Connect,
// Disconnect and Finalize from the owner's thread; Send from any thread. Events come on the
// reading thread, Connected on the caller of Connect, Disconnected on the thread that closed.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "comm/network/KVXNetworkClient.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

// The connection could not be made, or its hello not sent.
KVX_DECLARE_EXCEPTION(ETCPConnectError, EKVXException);

// Where a connection really goes: given the asked host and port, may change either (tests send
// the default port to a peer's port without binding it).
using TKVXTCPConnectTarget = std::function<void(std::string& AHost, uint16_t& APort)>;

class TKVXTCPNetworkClient : public TKVXInterfacedObject,
                             public virtual IKVXNetworkClient,
                             public virtual IKVXFinalizable {
 public:
  static constexpr int CDefaultPort = 80;
  // How long Disconnect waits for a send in progress before it ends the socket under it.
  static constexpr int CCloseWaitMs = 1000;

  explicit TKVXTCPNetworkClient(TKVXTCPConnectTarget AConnectTarget = nullptr);
  // Disconnects (with the bye) and waits for the reading thread.
  ~TKVXTCPNetworkClient() override;

  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>&) override {}
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) override;
  // Port: the bag's "port", else 80. ETCPConnectError when the connection or the hello fails.
  void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
               const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) override;
  // Sends the bye, then closes; nothing once the connection is closed (a received bye, a lost
  // connection). The owner hears Disconnected once per connection. Returns within CCloseWaitMs
  // even while a Send is blocked on a peer that stopped reading (that send then fails).
  void Disconnect() override;
  // Reliability, priority and channel are ignored. A failed write disconnects.
  void Send(TKVXBytes AData) override;
  void Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) override;
  void Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
            TKVXMsgPriority APriority) override;
  std::string GetNetworkLayerName() override { return "TCP"; }

  void Finalize() override;

  class TConnection;
  struct TEvents;

 private:
  std::shared_ptr<TConnection> Current();

  const TKVXTCPConnectTarget FConnectTarget;
  const std::shared_ptr<TEvents> FEvents;
  std::mutex FLock;  // FConnection, read by sending threads
  std::shared_ptr<TConnection> FConnection;
  std::string FPath;
};

// Registers the nlTCP creator.
void RegisterTCPNetworkClient();

}  // namespace kvx
