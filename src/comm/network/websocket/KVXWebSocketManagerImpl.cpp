/*
 * Implements the WebSocket manager over one TKVXWebSocketConnection at a time, with all of its
 * state in a shared TCore. Connect builds a target (normalised path, proxy from the retriever),
 * raises the generation and starts a connection whose sink carries that generation. The
 * connection's events go through Post, which handles them on the connection's thread or queues
 * them to the main thread. Handle drops any event whose generation is no longer current, updates
 * Connected and calls a handler copied under the lock once the lock is released. Writes go only to
 * a connection that has already reported Open.
 */
#include "comm/network/websocket/KVXWebSocketManagerImpl.h"

#include <mutex>

#include "comm/network/websocket/KVXWebSocketConnection.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

// The state sits apart from the manager so that sinks and queued main-thread tasks can hold it
// weakly: once the manager and its core are gone, their lock() fails and the event is dropped.
struct TKVXWebSocketManagerImpl::TCore : std::enable_shared_from_this<TCore> {
  TCore(TKVXPtr<IKVXProxySettingsRetriever> ARetriever, const TKVXWebSocketTimeouts& ATimeouts)
      : Retriever(std::move(ARetriever)), Timeouts(ATimeouts) {}

  const TKVXPtr<IKVXProxySettingsRetriever> Retriever;
  const TKVXWebSocketTimeouts Timeouts;

  std::mutex Lock;
  TKVXWebSocketEvent OnConnect, OnDisconnect;
  TKVXWebSocketEventMsg OnData, OnError;
  TKVXWebSocketEventBinaryMsg OnBinaryData;
  bool Connected = false;
  bool UseTLS = true;
  bool EventsInMainThread = true;
  bool QueueToSend = false;
  std::shared_ptr<TKVXWebSocketConnection> Connection;
  uint64_t Generation = 0;  // of Connection; events of an older one are dropped

  // Each connection gets its own sink with the generation it was started under; the sink keeps no
  // strong reference, so a connection never keeps the core alive.
  TKVXWebSocketEventSink SinkFor(uint64_t AGeneration) {
    return [weak = weak_from_this(), AGeneration](TKVXWebSocketConnectionEvent AEvent) {
      if (auto core = weak.lock()) core->Post(AGeneration, std::move(AEvent));
    };
  }

  void Post(uint64_t AGeneration, TKVXWebSocketConnectionEvent AEvent) {
    bool inMainThread;
    {
      std::lock_guard lock(Lock);
      // The flag is read per event, so DisableEventInMainThread applies from the next event on,
      // even mid-connection.
      inMainThread = EventsInMainThread;
    }
    // Handled directly on the calling connection thread, with no queueing.
    if (!inMainThread) return Handle(AGeneration, std::move(AEvent));
    QueueInMainThread([weak = weak_from_this(), AGeneration, event = std::move(AEvent)]() mutable {
      if (auto core = weak.lock()) core->Handle(AGeneration, std::move(event));
    });
  }

  // Everything stays under the lock up to the copy of the handler; each case unlocks before any
  // handler or logging runs, so a handler may call Connect, WriteText or Disconnect on this
  // manager without deadlocking on the non-recursive mutex.
  void Handle(uint64_t AGeneration, TKVXWebSocketConnectionEvent AEvent) {
    std::unique_lock lock(Lock);
    // Events of a replaced or released connection end here: Connect and the destructor both raise
    // Generation, so their old sinks no longer match.
    if (AGeneration != Generation) return;
    switch (AEvent.Kind) {
      case TKVXWebSocketEventKind::Open: {
        Connected = true;
        auto callback = OnConnect;
        lock.unlock();
        UtilsLogDebug(this, "TKVXWebSocketManagerImpl.OnConnect");
        Run([&] {
          if (callback) callback();
        });
        break;
      }
      case TKVXWebSocketEventKind::Closed: {
        Connected = false;
        auto callback = OnDisconnect;
        lock.unlock();
        UtilsLogDebug(this, "TKVXWebSocketManagerImpl.OnDisconnect:");
        Run([&] {
          if (callback) callback();
        });
        break;
      }
      case TKVXWebSocketEventKind::Text: {
        auto callback = OnData;
        lock.unlock();
        // Logs the first word, then the rest on a new line: "JOIN room 1" becomes "[WEBSOCKET]
        // JOIN" followed by "\r\nroom 1"; text without a space is logged whole.
        const size_t space = AEvent.Text.find(' ');
        if (space == std::string::npos)
          UtilsLogDebug(this, "[WEBSOCKET] %s%s", AEvent.Text, "");
        else
          UtilsLogDebug(this, "[WEBSOCKET] %s%s", AEvent.Text.substr(0, space),
                        "\r\n" + AEvent.Text.substr(space + 1));
        Run([&] {
          if (callback) callback(AEvent.Text);
        });
        break;
      }
      case TKVXWebSocketEventKind::Binary: {
        auto callback = OnBinaryData;
        lock.unlock();
        Run([&] {
          if (callback) callback(AEvent.Bytes);
        });
        break;
      }
      case TKVXWebSocketEventKind::Error: {
        // Connected is left as it is here; when the connection had opened, its Closed event
        // follows and clears it.
        lock.unlock();
        UtilsLogDebug(this, "TKVXWebSocketManagerImpl.OnError: %s", AEvent.Text);
        Error(AEvent.Text);
        break;
      }
    }
  }

  void Error(const std::string& AText) {
    TKVXWebSocketEventMsg callback;
    {
      std::lock_guard lock(Lock);
      callback = OnError;
    }
    // With no error handler, the error only gets its debug line in Handle or Run.
    if (!callback) return;
    // An exception from the error handler itself is only logged, never passed back to Error, so it
    // cannot recurse.
    try {
      callback(AText);
    } catch (const std::exception& e) {
      UtilsLogDebug(this, "TKVXWebSocketManagerImpl.OnException: %s", e.what());
    }
  }

  // A handler that raises is the connection's exception: logged, then the error handler.
  template <class F>
  void Run(F&& AHandler) {
    try {
      AHandler();
    } catch (const std::exception& e) {
      UtilsLogDebug(this, "TKVXWebSocketManagerImpl.OnException: %s", e.what());
      Error(e.what());
    }
  }
};

TKVXPtr<IKVXWebSocketManager> NewWebSocketManager(
    const TKVXPtr<IKVXProxySettingsRetriever>& AProxySettingsRetriever,
    const TKVXWebSocketTimeouts& ATimeouts) {
  return MakeKVX<TKVXWebSocketManagerImpl>(AProxySettingsRetriever, ATimeouts);
}

TKVXWebSocketManagerImpl::TKVXWebSocketManagerImpl(
    TKVXPtr<IKVXProxySettingsRetriever> AProxySettingsRetriever,
    const TKVXWebSocketTimeouts& ATimeouts)
    : FCore(std::make_shared<TCore>(std::move(AProxySettingsRetriever), ATimeouts)) {}

// Clears the handlers and raises the generation under the lock, so any event already queued or in
// flight finds nothing to call.
TKVXWebSocketManagerImpl::~TKVXWebSocketManagerImpl() {
  std::shared_ptr<TKVXWebSocketConnection> connection;
  {
    std::lock_guard lock(FCore->Lock);
    FCore->OnConnect = nullptr;
    FCore->OnDisconnect = nullptr;
    FCore->OnData = nullptr;
    FCore->OnBinaryData = nullptr;
    FCore->OnError = nullptr;
    ++FCore->Generation;
    // The connection is moved out under the lock and destroyed when this scope ends, after the
    // lock is released: its destructor waits for its thread, which may be inside Handle waiting
    // for this same lock.
    connection = std::move(FCore->Connection);
  }
}

void TKVXWebSocketManagerImpl::Connect(const std::string& AHostname, const std::string& APath,
                                       int APort) {
  TKVXWebSocketTarget target;
  {
    std::lock_guard lock(FCore->Lock);
    // Connected turns true only on Open, so a Connect while an earlier connection is still opening
    // passes this check and replaces that connection.
    if (FCore->Connected) {
      UtilsLogWarning(this,
                      "TKVXWebSocketManagerImpl trying to connect to %s while already connected",
                      AHostname);
      return;
    }
    // UseTLS is read first, so DisableTLS only affects connections started after it.
    target.UseTLS = FCore->UseTLS;
  }
  if (AHostname.empty() || APort <= 0 || APort > 65535) {
    UtilsLogWarning(this,
                    "TKVXWebSocketManagerImpl trying to connect using wrong parameters (%s %s %d)",
                    AHostname, APath, APort);
    return;
  }
  target.Host = AHostname;
  target.Port = APort;
  // "?meetingid=1" becomes "/?meetingid=1", "/duva/vcc" stays as it is, and an empty path becomes
  // "/".
  target.Target = (!APath.empty() && APath.front() == '/') ? APath : "/" + APath;
  target.Timeouts = FCore->Timeouts;
  if (FCore->Retriever) {
    const std::string url =
        "https://" + AHostname + (APort == 443 ? std::string() : ":" + std::to_string(APort));
    const TKVXPtr<IKVXProxySettings> settings = FCore->Retriever->ProxySettingsForURL(url);
    // A retriever with no settings, or with inactive ones, leaves the proxy host empty, so the
    // connection is direct.
    if (settings && settings->GetActive()) {
      target.ProxyHost = settings->GetProxy();
      target.ProxyPort = settings->GetPort();
      target.ProxyLogin = settings->GetLogin();
      target.ProxyPassword = TKVXSecureString::FromString(settings->GetPassword());
      UtilsLogDebug(this, "Websocket configured with proxy: %s:%d login=%s", target.ProxyHost,
                    target.ProxyPort, target.ProxyLogin);
    }
  }
  UtilsLogDebug(this, "TKVXWebSocketManagerImpl.Connect: %s %s", AHostname, APath);
  std::shared_ptr<TKVXWebSocketConnection> previous;
  {
    std::lock_guard lock(FCore->Lock);
    // The previous connection is released outside the lock, as in the destructor; raising
    // Generation in the same step makes its late events drop.
    previous = std::move(FCore->Connection);
    FCore->Connection = std::make_shared<TKVXWebSocketConnection>(
        std::move(target), FCore->SinkFor(++FCore->Generation));
  }
}

void TKVXWebSocketManagerImpl::DisableTLS() {
  std::lock_guard lock(FCore->Lock);
  FCore->UseTLS = false;
}

void TKVXWebSocketManagerImpl::DisableEventInMainThread() {
  std::lock_guard lock(FCore->Lock);
  FCore->EventsInMainThread = false;
}

void TKVXWebSocketManagerImpl::UseQueueToSend() {
  std::lock_guard lock(FCore->Lock);
  FCore->QueueToSend = true;
}

bool TKVXWebSocketManagerImpl::Connected() {
  std::lock_guard lock(FCore->Lock);
  return FCore->Connected;
}

void TKVXWebSocketManagerImpl::Disconnect() {
  std::shared_ptr<TKVXWebSocketConnection> connection;
  {
    std::lock_guard lock(FCore->Lock);
    // Cleared at once so that writes made after this are dropped, even before the Closed event
    // arrives.
    FCore->Connected = false;
    connection = FCore->Connection;
  }
  if (connection) connection->Close();
}

void TKVXWebSocketManagerImpl::WriteText(const std::string& AText) {
  std::shared_ptr<TKVXWebSocketConnection> connection;
  {
    std::lock_guard lock(FCore->Lock);
    if (FCore->Connected) connection = FCore->Connection;
  }
  if (!connection) {
    UtilsLogDebug(this, "TKVXWebSocketManagerImpl.WriteText: can not send msg if not connected");
    return;
  }
  // Text writes wait until the frame is written or dropped, unless they are called on the
  // connection's own thread.
  connection->Write(true, TKVXBytes(AText.begin(), AText.end()), true);
}

void TKVXWebSocketManagerImpl::WriteBinary(const TKVXBytes& ABytes) {
  std::shared_ptr<TKVXWebSocketConnection> connection;
  bool queue;
  {
    std::lock_guard lock(FCore->Lock);
    if (FCore->Connected) connection = FCore->Connection;
    queue = FCore->QueueToSend;
  }
  if (!connection) {
    UtilsLogDebug(this, "TKVXWebSocketManagerImpl.WriteBinary: can not send msg if not connected");
    return;
  }
  // With UseQueueToSend, binary writes return at once and the connection's thread writes them
  // later.
  connection->Write(false, ABytes, !queue);
}

void TKVXWebSocketManagerImpl::SetOnConnect(TKVXWebSocketEvent ACallback) {
  std::lock_guard lock(FCore->Lock);
  FCore->OnConnect = std::move(ACallback);
}

void TKVXWebSocketManagerImpl::SetOnDisconnect(TKVXWebSocketEvent ACallback) {
  std::lock_guard lock(FCore->Lock);
  FCore->OnDisconnect = std::move(ACallback);
}

void TKVXWebSocketManagerImpl::SetOnData(TKVXWebSocketEventMsg ACallback) {
  std::lock_guard lock(FCore->Lock);
  FCore->OnData = std::move(ACallback);
}

void TKVXWebSocketManagerImpl::SetOnBinaryData(TKVXWebSocketEventBinaryMsg ACallback) {
  std::lock_guard lock(FCore->Lock);
  FCore->OnBinaryData = std::move(ACallback);
}

void TKVXWebSocketManagerImpl::SetOnError(TKVXWebSocketEventMsg ACallback) {
  std::lock_guard lock(FCore->Lock);
  FCore->OnError = std::move(ACallback);
}

}  // namespace kvx
