#pragma once
// A client of the C interface for tests: one handle, its loop on a thread of its own, and every
// callback recorded, with waits on what arrived. Threads: the test's and the loop thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "varnel_quic.h"

namespace kvx::test {

struct TQuicReceived {
  int64_t Channel;
  uint64_t Seq;
  std::string Bytes;
};

class TQuicTestClient {
 public:
  // Handshake time-out in milliseconds (short for the failure cases).
  explicit TQuicTestClient(uint32_t AHandshakeMs = 5000);
  ~TQuicTestClient();

  int32_t Handle() const { return FHandle; }
  // Runs on the loop thread inside verify_cert; the default accepts every server.
  std::function<int32_t(const uint8_t* ADer, size_t ALength)> Verify;
  bool NoVerify = false;  // hand the library a NULL verify_cert
  // Runs on the loop thread for each message, after it is recorded.
  void SetOnMessage(std::function<void(const TQuicReceived&)> AHook);

  // nc_connect, then nc_process_loop on a new thread; the nc_connect result.
  int32_t Start(uint16_t APort, const char* AHost = "127.0.0.1");
  // Joins the loop thread (after the connection ended or the handle was destroyed).
  void Join();
  void Destroy();

  bool WaitConnected(int ATimeoutMs = 10000);
  // Waits for the last callback (disconnected or connection_fail); false on time-out.
  bool WaitEnded(int ATimeoutMs = 10000);
  bool WaitMessages(size_t ACount, int ATimeoutMs = 10000);
  bool WaitUntil(const std::function<bool()>& APredicate, int ATimeoutMs = 10000);

  // Recorded state; read under Lock() or after the waits.
  std::mutex& Lock() { return FLock; }
  bool Connected = false;
  bool Disconnected = false;
  bool Failed = false;
  int32_t FailCode = 0;
  std::string FailText;
  std::vector<TQuicReceived> Messages;
  std::vector<std::pair<int64_t, int32_t>> PeerChannels;  // id, priority
  int Wakeups = 0;
  int StatsCalls = 0;
  int CallbacksAfterDestroy = 0;
  bool OffLoopThread = false;  // a callback came from another thread
  int32_t LoopResult = 1;
  std::vector<std::string> Chain;  // what nc_peer_certificate gave in verify_cert

 private:
  void Note(const std::function<void()>& AChange);
  static TQuicTestClient& Of(void* AUser) { return *static_cast<TQuicTestClient*>(AUser); }

  int32_t FHandle;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::thread FLoop;
  std::thread::id FLoopId;
  std::function<void(const TQuicReceived&)> FOnMessage;
  bool FDestroyed = false;
};

// A UDP port of 127.0.0.1 with nobody behind it (bound, then released).
uint16_t FreeUdpPort();

// The DER bytes of the first certificate in a PEM file.
std::string CertificateDer(const std::string& APemFile);

}  // namespace kvx::test
