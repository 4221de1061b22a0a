#pragma once
// One client connection of the HTTP client: TCP, optionally TLS through the secure layer, with
// the response head and body read by an HTTP/1.x parser. Every wait has a deadline on the
// foundation clock (a manual clock moves it in tests). After a response head the connection can
// be used as a byte stream, the bytes read ahead with the head coming first.
// Used by one thread at a time; the connection's I/O runs on that thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "comm/http/KVXHttpHeaders.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

class TKVXClientSecureLayer;
class TKVXHttpBodySink;

class TKVXHttpConnection {
 public:
  explicit TKVXHttpConnection(TKVXPtr<IKVXClock> AClock);
  ~TKVXHttpConnection();
  TKVXHttpConnection(const TKVXHttpConnection&) = delete;
  TKVXHttpConnection& operator=(const TKVXHttpConnection&) = delete;

  // Resolves and connects; EIdConnectTimeout or EIdSocketError.
  void Connect(const std::string& AHost, uint16_t APort, int ATimeoutMs);
  // TLS client handshake over the open connection, the server checked for ACheckHostName;
  // EIdOSSLUnderlyingCryptoError with the reason, EIdConnectTimeout.
  void StartTLS(TKVXClientSecureLayer& ALayer, const std::string& ACheckHostName, int ATimeoutMs);
  // Takes over a connected stream socket (a socketpair end in the response fuzzer).
  void AttachSocket(int AFd);
  bool IsTLS() const;
  // Open and not closed by the peer (a peek that does not block).
  bool IsConnected();
  void Close();
  // Any thread: ends both directions of the open socket, so a read or write blocked on another
  // thread returns at once (the socket stays open until Close).
  void Shutdown();
  // Any thread, for good: the wait in progress (a name lookup and a connect included) and every
  // later operation raise EIdSocketError (ECANCELED) at once.
  void Abort();

  void Write(std::string_view AData, int ATimeoutMs);
  // The status line and header fields (interim 1xx answers included: the caller skips them).
  // False when nothing at all arrived within ATimeoutMs; a partial head raises EIdReadTimeout.
  // ANoBody: the answer to a HEAD request. At most 64 KiB of head.
  bool ReadHead(TKVXHttpResponse& AResponse, int ATimeoutMs, bool ANoBody = false);
  // The body of the response whose head was read last, decoded (Content-Encoding), into ABody;
  // each read waits at most ATimeoutMs. Nothing for an answer without body. A body that does
  // not fit the sink's bound (announced or received) raises EIdHTTPBodyTooLarge and closes.
  void ReadBody(const TKVXHttpResponse& AResponse, TKVXHttpBodySink& ABody, int ATimeoutMs);
  // After a head: bytes of the stream, read-ahead first; at most ASize, at least 1; EIdReadTimeout,
  // EIdConnClosedGracefully.
  size_t ReadSome(void* ABuffer, size_t ASize, int ATimeoutMs);
  size_t ReadAheadSize() const;

 private:
  void ReadBodyBytes(const TKVXHttpResponse& AResponse, TKVXHttpBodySink& ABody, int ATimeoutMs);
  // A body without coding or chunks: ALength bytes, or (none) up to the peer's close.
  void ReadRaw(TKVXHttpBodySink& ABody, const std::optional<uint64_t>& ALength, int ATimeoutMs);

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace kvx
