#pragma once
// A WebSocket client connection to a host, port and path: TLS on by default (checked by the
// TLS layer), optionally through the HTTP proxy its retriever names, with a heartbeat, text and
// binary frames both ways and its events reported to handlers. Connect returns at once; the
// outcome arrives through the handlers, on the main thread by default, else on the
// connection's own thread. Any thread may call it; handlers are set before Connect.

#include <functional>
#include <string>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXProxySettingsRetriever;

using TKVXWebSocketEvent = std::function<void()>;
using TKVXWebSocketEventMsg = std::function<void(const std::string& AMsg)>;
using TKVXWebSocketEventBinaryMsg = std::function<void(const TKVXBytes& AMsg)>;

class IKVXWebSocketManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6B0E3F52-8C1A-4D7E-A9F4-2E5D7C1B8A36}");
  // APath is the request target after the host: a path and its query ("/duva/vcc",
  // "?meetingid=..", which goes as "/?meetingid=..").
  virtual void Connect(const std::string& AHostname, const std::string& APath, int APort) = 0;
  virtual void DisableTLS() = 0;
  virtual void DisableEventInMainThread() = 0;
  // Binary frames are queued and written by the connection's thread; otherwise WriteBinary
  // returns once its frame is written.
  virtual void UseQueueToSend() = 0;
  virtual bool Connected() = 0;
  virtual void Disconnect() = 0;
  // Dropped (debug log line) when not connected.
  virtual void WriteText(const std::string& AText) = 0;
  virtual void WriteBinary(const TKVXBytes& ABytes) = 0;
  // An empty handler detaches.
  virtual void SetOnConnect(TKVXWebSocketEvent ACallback) = 0;
  virtual void SetOnDisconnect(TKVXWebSocketEvent ACallback) = 0;
  virtual void SetOnData(TKVXWebSocketEventMsg ACallback) = 0;
  virtual void SetOnBinaryData(TKVXWebSocketEventBinaryMsg ACallback) = 0;
  virtual void SetOnError(TKVXWebSocketEventMsg ACallback) = 0;
};

// The waits of a connection, in milliseconds.
struct TKVXWebSocketTimeouts {
  int ConnectTimeout = 5000;      // TCP connection
  int ReadTimeout = 5000;         // each answer of the opening: proxy, TLS, WebSocket handshake
  int HeartbeatInterval = 20000;  // a ping after this long
  int HeartbeatTimeout = 10000;   // without its pong by then the connection is lost
};

// AProxySettingsRetriever may be empty: then every connection is direct.
TKVXPtr<IKVXWebSocketManager> NewWebSocketManager(
    const TKVXPtr<IKVXProxySettingsRetriever>& AProxySettingsRetriever,
    const TKVXWebSocketTimeouts& ATimeouts = {});

}  // namespace kvx
