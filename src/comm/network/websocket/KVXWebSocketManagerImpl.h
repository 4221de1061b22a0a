#pragma once
// The WebSocket manager over one connection at a time (KVXWebSocketConnection.h). Its flags and
// handlers are under one lock; handlers run without it, on the main thread (weak-guarded: a
// destroyed manager drops them) or on the connection's thread after DisableEventInMainThread.
// Any thread.

#include <memory>

#include "comm/network/websocket/KVXWebSocketManager.h"

namespace kvx {

class TKVXWebSocketManagerImpl : public TKVXInterfacedObject, public virtual IKVXWebSocketManager {
 public:
  TKVXWebSocketManagerImpl(TKVXPtr<IKVXProxySettingsRetriever> AProxySettingsRetriever,
                           const TKVXWebSocketTimeouts& ATimeouts);
  // Clears the handlers, then closes the connection and waits for its thread.
  ~TKVXWebSocketManagerImpl() override;

  // Logs and returns when already connected or given an empty host or a port outside 1..65535.
  void Connect(const std::string& AHostname, const std::string& APath, int APort) override;
  void DisableTLS() override;
  void DisableEventInMainThread() override;
  void UseQueueToSend() override;
  bool Connected() override;
  void Disconnect() override;
  void WriteText(const std::string& AText) override;
  void WriteBinary(const TKVXBytes& ABytes) override;
  void SetOnConnect(TKVXWebSocketEvent ACallback) override;
  void SetOnDisconnect(TKVXWebSocketEvent ACallback) override;
  void SetOnData(TKVXWebSocketEventMsg ACallback) override;
  void SetOnBinaryData(TKVXWebSocketEventBinaryMsg ACallback) override;
  void SetOnError(TKVXWebSocketEventMsg ACallback) override;

  struct TCore;

 private:
  const std::shared_ptr<TCore> FCore;
};

}  // namespace kvx
