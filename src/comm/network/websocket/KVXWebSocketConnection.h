#pragma once
// One WebSocket client connection on a thread of its own: TCP, an optional HTTP proxy tunnel
// (CONNECT), optional TLS through the TLS layer, the opening handshake, then frames both ways
// and a ping heartbeat. Its events go to one sink on its thread, in this order: Open once
// connected, then Text and Binary frames; a failure is Error (with a text) and, when it had
// opened, Closed after it; an orderly close (asked for, or by the peer) is Closed alone.
// A close asked for before the connection opened reports nothing. Any thread may call it.

#include <functional>
#include <memory>
#include <string>

#include "comm/network/websocket/KVXWebSocketManager.h"
#include "config/credentials/KVXSecureString.h"

namespace kvx {

struct TKVXWebSocketTarget {
  std::string Host;
  int Port = 0;
  std::string Target = "/";  // path and query
  bool UseTLS = true;        // the server checked for Host
  std::string ProxyHost;     // empty: direct
  int ProxyPort = 0;
  std::string ProxyLogin;  // empty: no Proxy-Authorization
  TKVXSecureString ProxyPassword;
  TKVXWebSocketTimeouts Timeouts;
};

enum class TKVXWebSocketEventKind { Open, Text, Binary, Error, Closed };

struct TKVXWebSocketConnectionEvent {
  TKVXWebSocketEventKind Kind;
  std::string Text;  // the text frame, or the error
  TKVXBytes Bytes;   // the binary frame
};

using TKVXWebSocketEventSink = std::function<void(TKVXWebSocketConnectionEvent AEvent)>;

class TKVXWebSocketConnection {
 public:
  // Starts connecting at once.
  TKVXWebSocketConnection(TKVXWebSocketTarget ATarget, TKVXWebSocketEventSink ASink);
  // Closes, then waits for the thread (unless it is this thread: it then ends by itself).
  ~TKVXWebSocketConnection();
  TKVXWebSocketConnection(const TKVXWebSocketConnection&) = delete;
  TKVXWebSocketConnection& operator=(const TKVXWebSocketConnection&) = delete;

  // Queues one frame; dropped when the connection is not open. AWait: return once it is written
  // or dropped (not when called on the connection's thread, where that cannot be waited for).
  void Write(bool AText, TKVXBytes AData, bool AWait);
  // An orderly close: the close frame, then the end of the connection.
  void Close();
  bool OnOwnThread() const;

  struct TState;

 private:
  std::shared_ptr<TState> FState;
};

}  // namespace kvx
