#pragma once
// The pinger and its thread. The thread reports on itself (OnPing) and, once its work is done,
// queues the release of the extra reference PingPop took on the main loop, so a pinger outlives
// its thread and is destroyed on the main thread.

#include <mutex>
#include <thread>

#include "foundation/timers/KVXChronometer.h"
#include "meeting/pops/KVXPopPinger.h"

namespace kvx {

class TKVXPingingThread {
 public:
  using TKVXPingEvent = std::function<void(int32_t ATimeMs)>;
  static constexpr const char* CWelcomePage =
      "<!DOCTYPE html><HTML><HEAD><TITLE></TITLE><link rel=\"icon\" "
      "href=\"data:,\"></HEAD><BODY>Welcome</BODY></HTML>";

  // Created suspended.
  TKVXPingingThread(std::string AURL, TKVXPtr<IKVXHTTPDownloader> ADownloader);
  ~TKVXPingingThread();  // waits for the thread
  TKVXPingingThread(const TKVXPingingThread&) = delete;
  TKVXPingingThread& operator=(const TKVXPingingThread&) = delete;

  void SetOnPing(TKVXPingEvent AEvent) { FOnPing = std::move(AEvent); }
  // Run on the thread after its work; it must only post.
  void SetOnTerminate(std::function<void()> AEvent) { FOnTerminate = std::move(AEvent); }
  void SetProxySettings(const TKVXPtr<IKVXProxySettings>& AValue);
  const TKVXPtr<IKVXProxySettings>& GetProxySettings() const { return FProxySettings; }
  const std::string& Host() const { return FHost; }
  void Start();
  void Abort();

 private:
  void Execute();

  const TKVXPtr<IKVXHTTPDownloader> FHTTPDownloader;
  const std::string FURL;
  std::string FHost;
  TKVXPingEvent FOnPing;
  std::function<void()> FOnTerminate;
  const TKVXPtr<IKVXChronometer> FChronometer;
  TKVXPtr<IKVXProxySettings> FProxySettings;
  std::mutex FThreadLock;  // FThread: started on the main thread, joined by Abort or the end
  std::thread FThread;
};

class TKVXPopPinger : public TKVXInterfacedObject, public virtual IKVXPopPinger {
 public:
  TKVXPopPinger(const std::string& AURL, const TKVXHTTPDownloaderFactory& ADownloaderFactory);
  ~TKVXPopPinger() override;

  void PingPop() override;
  std::string GetPopFQDN() override;
  TKVXPingState GetPingState() override;
  int32_t GetPingTimeMs() override;
  TKVXPtr<IKVXProxySettings> GetProxySettings() override;
  void SetProxySettings(const TKVXPtr<IKVXProxySettings>& AValue) override;
  void AbortPing() override;

 private:
  void OnPing(int32_t ATimeMs);
  void ReleaseReference();

  std::string FHost;
  TKVXPingState FPingState = TKVXPingState::psNotStarted;
  int32_t FPingTimeMs = -1;
  std::unique_ptr<TKVXPingingThread> FPingingThread;
  std::recursive_mutex FLock;
  TKVXPtr<IKVXPopPinger> FExtraReference;  // from PingPop until the thread's end
};

}  // namespace kvx
