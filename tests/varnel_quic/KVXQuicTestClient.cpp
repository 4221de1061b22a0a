/*
 * Implements the test client. The constructor creates the handle, and Start registers captureless
 * callbacks that recover the client from the user pointer and record every event through Note,
 * under one lock. Start then runs nc_process_loop on a thread of its own. Each wait blocks on a
 * condition variable that Note signals after every change. The destructor destroys the handle
 * before joining the loop thread, so a loop that is still running is ended first.
 */
#include "KVXQuicTestClient.h"

#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace kvx::test {

TQuicTestClient::TQuicTestClient(uint32_t AHandshakeMs) : FHandle(create_network_client()) {
  // Only the handshake limit is set; the other two values are passed as 0.
  nc_set_timeouts(FHandle, AHandshakeMs, 0, 0);
}

TQuicTestClient::~TQuicTestClient() {
  // Destroy comes first so that a loop still running on a live connection ends and Join can
  // return.
  Destroy();
  Join();
}

void TQuicTestClient::Note(const std::function<void()>& AChange) {
  std::lock_guard lock(FLock);
  // FDestroyed is set only after destroy_network_client returns, so this counts callbacks that
  // arrive after that point.
  if (FDestroyed) ++CallbacksAfterDestroy;
  // FLoopId is written under FLock in Start, and this check also runs under FLock, so it never
  // sees the id half set.
  if (std::this_thread::get_id() != FLoopId) OffLoopThread = true;
  AChange();
  // Notified after the change and under the lock, so every waiting predicate re-checks against the
  // new state.
  FChanged.notify_all();
}

int32_t TQuicTestClient::Start(uint16_t APort, const char* AHost) {
  nc_callback callbacks{};
  // With NoVerify, verify_cert stays null in the zero-initialised callbacks.
  if (!NoVerify) {
    callbacks.verify_cert = [](void* AUser, const uint8_t* ADer, size_t ALength, int32_t) {
      auto& self = Of(AUser);
      std::vector<std::string> chain;
      const uint8_t* der;
      size_t length;
      // Reads certificates by index until the call fails. With a leaf and one intermediate,
      // indices 0 and 1 succeed and 2 ends the loop.
      for (uint32_t i = 0; nc_peer_certificate(self.FHandle, i, &der, &length) == NC_OK; ++i) {
        chain.emplace_back(reinterpret_cast<const char*>(der), length);
      }
      self.Note([&] { self.Chain = chain; });
      // Without a Verify function, every server is accepted (1).
      return self.Verify ? self.Verify(ADer, ALength) : 1;
    };
  }
  callbacks.connected = [](void* AUser) {
    auto& self = Of(AUser);
    self.Note([&] { self.Connected = true; });
  };
  callbacks.disconnected = [](void* AUser) {
    auto& self = Of(AUser);
    self.Note([&] { self.Disconnected = true; });
  };
  callbacks.connection_fail = [](void* AUser, int32_t ACode, const char* AText) {
    auto& self = Of(AUser);
    self.Note([&] {
      self.Failed = true;
      self.FailCode = ACode;
      self.FailText = AText;
    });
  };
  callbacks.on_message_received = [](void* AUser, const uint8_t*, size_t, const uint8_t* AData,
                                     size_t ALength, uint64_t, int64_t AChannel, uint64_t ASeq) {
    auto& self = Of(AUser);
    TQuicReceived received{AChannel, ASeq,
                           std::string(reinterpret_cast<const char*>(AData), ALength)};
    // The hook is copied under the lock and called after the lock is released. A hook that spins,
    // sends or destroys the handle therefore never holds FLock, and the test thread can still wait
    // or call SetOnMessage.
    std::function<void(const TQuicReceived&)> hook;
    self.Note([&] {
      self.Messages.push_back(received);
      hook = self.FOnMessage;
    });
    if (hook) hook(received);
  };
  callbacks.message_on_channel_implicitly_opened = [](void* AUser, int64_t AChannel, int32_t,
                                                      int32_t APriority) {
    auto& self = Of(AUser);
    self.Note([&] { self.PeerChannels.emplace_back(AChannel, APriority); });
  };
  callbacks.on_wakeup = [](void* AUser) {
    auto& self = Of(AUser);
    self.Note([&] { ++self.Wakeups; });
  };
  callbacks.stats = [](void* AUser, const nc_stats*) {
    auto& self = Of(AUser);
    self.Note([&] { ++self.StatsCalls; });
  };
  std::string port = std::to_string(APort);
  // `this` is the user pointer for every callback, so the client must outlive the loop; the
  // destructor joins it.
  int32_t rv = nc_connect(FHandle, AHost, port.c_str(), &callbacks, this);
  // On failure no thread is started, and Join then does nothing.
  if (rv != NC_OK) return rv;
  // Taken before the thread starts, so callbacks on the new thread, which enter Note and need
  // FLock, block until FLoopId is set.
  std::lock_guard lock(FLock);
  FLoop = std::thread([this] {
    int32_t result = nc_process_loop(FHandle);
    std::lock_guard lock(FLock);
    // Stored under the lock and notified, so a WaitUntil on LoopResult also wakes.
    LoopResult = result;
    FChanged.notify_all();
  });
  FLoopId = FLoop.get_id();
  return rv;
}

void TQuicTestClient::SetOnMessage(std::function<void(const TQuicReceived&)> AHook) {
  std::lock_guard lock(FLock);
  FOnMessage = std::move(AHook);
}

void TQuicTestClient::Join() {
  if (FLoop.joinable()) FLoop.join();
}

void TQuicTestClient::Destroy() {
  destroy_network_client(FHandle);
  std::lock_guard lock(FLock);
  FDestroyed = true;
}

// wait_for with a predicate returns the predicate's final value, so the result is false only if it
// is still unmet at the time-out.
bool TQuicTestClient::WaitUntil(const std::function<bool()>& APredicate, int ATimeoutMs) {
  std::unique_lock lock(FLock);
  return FChanged.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), APredicate);
}

bool TQuicTestClient::WaitConnected(int ATimeoutMs) {
  // A failed handshake ends the wait early, and the result is then false.
  return WaitUntil([&] { return Connected || Failed; }, ATimeoutMs) && Connected;
}

bool TQuicTestClient::WaitEnded(int ATimeoutMs) {
  return WaitUntil([&] { return Disconnected || Failed; }, ATimeoutMs);
}

bool TQuicTestClient::WaitMessages(size_t ACount, int ATimeoutMs) {
  return WaitUntil([&] { return Messages.size() >= ACount; }, ATimeoutMs);
}

uint16_t FreeUdpPort() {
  // Nothing is bound to port 0 here: the zeroed address asks the system for a free loopback port.
  // getsockname reads that port back, and the socket is closed, which releases it again.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

std::string CertificateDer(const std::string& APemFile) {
  FILE* file = fopen(APemFile.c_str(), "r");
  if (!file) return {};
  // Only the first certificate in the file is read; a missing file or unreadable PEM gives an
  // empty string.
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  fclose(file);
  if (!cert) return {};
  unsigned char* der = nullptr;
  // With `der` null, i2d_X509 allocates the output itself, which OPENSSL_free releases after the
  // copy. A length of 0 or less gives an empty string.
  int length = i2d_X509(cert, &der);
  std::string bytes(reinterpret_cast<char*>(der), size_t(length > 0 ? length : 0));
  OPENSSL_free(der);
  X509_free(cert);
  return bytes;
}

}  // namespace kvx::test
