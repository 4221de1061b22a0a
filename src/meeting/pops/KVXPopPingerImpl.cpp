/*
 * Pings one point of presence: TKVXPopPinger owns a TKVXPingingThread, which wraps one downloader
 * and one std::thread. PingPop moves the state to psRunning, takes an extra reference to the
 * pinger and starts the thread. The thread times a single GET, reports the download time through
 * OnPing, which sets psFinished and keeps the lowest time, then posts the release of the extra
 * reference to the main loop. FLock guards the pinger's state, while FThreadLock guards only the
 * thread handle shared by Start and Abort.
 */
#include "meeting/pops/KVXPopPingerImpl.h"

#include "comm/proxy/KVXProxyManager.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXUrlBase.h"
#include "meeting/pops/KVXHTTPDownloaderImpl.h"

namespace kvx {

TKVXHTTPDownloaderFactory DefaultHTTPDownloaderFactory() {
  return [] {
    // Each call builds a fresh proxy manager, so pingers never share an HTTP client.
    return TKVXPtr<IKVXHTTPDownloader>(MakeKVX<TKVXHTTPDownloader>(MakeKVX<TKVXProxyManager>()));
  };
}

TKVXPtr<IKVXPopPinger> NewPopPinger(const std::string& AURL,
                                    const TKVXHTTPDownloaderFactory& ADownloaderFactory) {
  // An empty factory is replaced here, so the constructor always gets a callable one.
  return MakeKVX<TKVXPopPinger>(
      AURL, ADownloaderFactory ? ADownloaderFactory : DefaultHTTPDownloaderFactory());
}

TKVXPingingThread::TKVXPingingThread(std::string AURL, TKVXPtr<IKVXHTTPDownloader> ADownloader)
    : FHTTPDownloader(std::move(ADownloader)),
      FURL(std::move(AURL)),
      FChronometer(NewChronometer()) {
  KVX_ASSERT(FHTTPDownloader, "d");
  // The POP's name as the server gave it: a port is part of it.
  const TIdURI uri(FURL);
  FHost = HostForURL(uri.Host) + (uri.Port.empty() ? std::string() : ":" + uri.Port);
}

// Aborting first means the destructor never destroys a joinable std::thread, which would call
// std::terminate.
TKVXPingingThread::~TKVXPingingThread() { Abort(); }

void TKVXPingingThread::SetProxySettings(const TKVXPtr<IKVXProxySettings>& AValue) {
  FProxySettings = AValue;
  TKVXHttpProxyParams& params = FHTTPDownloader->ProxyConfig();
  // A null AValue clears every proxy field, so the downloader goes and logs direct mode.
  params.ProxyServer = AValue ? AValue->GetProxy() : std::string();
  params.ProxyPort = AValue ? AValue->GetPort() : 0;
  params.ProxyUsername = AValue ? AValue->GetLogin() : std::string();
  params.ProxyPassword =
      TKVXSecureString::FromString(AValue ? AValue->GetPassword() : std::string());
}

void TKVXPingingThread::Start() {
  std::lock_guard lock(FThreadLock);
  // Ignored while a thread handle is held; once Abort has taken the handle, Start could launch
  // again.
  if (FThread.joinable()) return;
  FThread = std::thread([this] {
    Execute();
    // FOnTerminate runs on the worker after Execute even when the GET failed, because Execute
    // returns normally on every error.
    if (FOnTerminate) FOnTerminate();
  });
}

void TKVXPingingThread::Abort() {
  std::thread running;
  {
    std::lock_guard lock(FThreadLock);
    // Taking the handle under the lock and joining outside it means a second Abort finds an empty
    // handle and returns at once.
    running.swap(FThread);
  }
  if (!running.joinable()) return;
  // Aborting the downloader makes the pending GET fail at once, so join need not wait for the
  // request's own time-outs.
  FHTTPDownloader->Abort();
  running.join();
}

void TKVXPingingThread::Execute() {
  std::string body;
  FChronometer->Start();
  try {
    body = FHTTPDownloader->Get(FURL);
  } catch (const std::exception& e) {
    FChronometer->Stop();
    UtilsLogDebug(this, "TKVXPingingThread.Execute: %s", e.what());
    // On failure FOnPing is not called, so the pinger stays psRunning with time -1.
    return;
  } catch (...) {
    FChronometer->Stop();
    UtilsLogDebug(this, "TKVXPingingThread.Execute: %s", "unknown exception");
    return;
  }
  // The total includes connection set-up while the downloader measures only the download; e.g.
  // total 180 and download 40 logs Connect: 140 ms.
  const int64_t total = FChronometer->Stop();
  const int64_t download = FHTTPDownloader->GetDLTime();
  UtilsLogInfo(this, "🏓 %s   [Connect: %d ms]   [Download: %d ms]   [WELCOME: %s]", FHost,
               total - download, download, body == CWelcomePage ? "True" : "False");
  // Only the download time is reported, not the total.
  if (FOnPing) FOnPing(int32_t(download));
}

TKVXPopPinger::TKVXPopPinger(const std::string& AURL,
                             const TKVXHTTPDownloaderFactory& ADownloaderFactory) {
  KVX_ASSERT(ADownloaderFactory, "df");
  FPingingThread = std::make_unique<TKVXPingingThread>(AURL, ADownloaderFactory());
  FHost = FPingingThread->Host();
  // The callback captures this raw; the destructor resets FPingingThread first, joining the thread
  // before the pinger's other members go.
  FPingingThread->SetOnPing([this](int32_t ATimeMs) { OnPing(ATimeMs); });
}

TKVXPopPinger::~TKVXPopPinger() {
  // FLock is declared after FPingingThread and so would be destroyed before it; resetting here
  // joins the thread while FLock and FHost still exist.
  FPingingThread.reset();
  UtilsLogDebug(this, "TKVXPopPinger.Destroy %s", FHost);
}

void TKVXPopPinger::PingPop() {
  std::lock_guard lock(FLock);
  // Any state but psNotStarted, including a failed ping left in psRunning, refuses a new start.
  if (FPingState != TKVXPingState::psNotStarted) {
    UtilsLogWarning(this, "TKVXPopPinger.PingPop %s already started, skip ping", FHost);
    return;
  }
  FPingState = TKVXPingState::psRunning;
  UtilsLogInfo(this, "TKVXPopPinger.PingPop %s start ping", FHost);
  FPingTimeMs = -1;
  FExtraReference = TKVXPtr<IKVXPopPinger>(this);
  // The extra reference keeps this object alive until the posted release has run.
  FPingingThread->SetOnTerminate([this] { QueueInMainThread([this] { ReleaseReference(); }); });
  FPingingThread->Start();
}

void TKVXPopPinger::ReleaseReference() {
  TKVXPtr<IKVXPopPinger> last;
  {
    std::lock_guard lock(FLock);
    // The reference is moved out under the lock and dropped after the lock is released, so if it
    // was the last one the destructor does not run with FLock held.
    last = std::move(FExtraReference);
  }
}

void TKVXPopPinger::OnPing(int32_t ATimeMs) {
  std::lock_guard lock(FLock);
  FPingState = TKVXPingState::psFinished;
  // Keeps the lowest time; e.g. a stored -1 followed by a report of 42 stores 42.
  if (FPingTimeMs == -1 || ATimeMs < FPingTimeMs) {
    FPingTimeMs = ATimeMs;
    UtilsLogInfo(this, "TKVXPopPinger %s ping time %d ms", FHost, ATimeMs);
  } else {
    UtilsLogDebug(this, "TKVXPopPinger %s skip not better ping time %d ms", FHost, ATimeMs);
  }
}

std::string TKVXPopPinger::GetPopFQDN() {
  std::lock_guard lock(FLock);
  return FHost;
}

TKVXPingState TKVXPopPinger::GetPingState() {
  std::lock_guard lock(FLock);
  return FPingState;
}

int32_t TKVXPopPinger::GetPingTimeMs() {
  std::lock_guard lock(FLock);
  return FPingTimeMs;
}

TKVXPtr<IKVXProxySettings> TKVXPopPinger::GetProxySettings() {
  std::lock_guard lock(FLock);
  // The settings pointer is copied into the return value while FLock is held.
  return FPingingThread->GetProxySettings();
}

void TKVXPopPinger::SetProxySettings(const TKVXPtr<IKVXProxySettings>& AValue) {
  std::lock_guard lock(FLock);
  FPingingThread->SetProxySettings(AValue);
}

// Not under FLock: the thread's OnPing takes FLock, so holding it while joining could block both
// threads.
void TKVXPopPinger::AbortPing() { FPingingThread->Abort(); }

}  // namespace kvx
