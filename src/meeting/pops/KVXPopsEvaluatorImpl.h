#pragma once
// The evaluator: its state changes on the main thread only (web-call results and the timer
// arrive there and assert it); pingers run on threads of their own and are read under their
// locks. Finalize unlinks pending calls, stops the timer and aborts running pings.

#include <vector>

#include "config/credentials/KVXConnectInfos.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/object/KVXObserversNotifier.h"
#include "foundation/threads/KVXEvent.h"
#include "foundation/timers/KVXCadencer.h"
#include "meeting/pops/KVXPopPinger.h"
#include "meeting/pops/KVXPopsEvaluator.h"
#include "webservices/async/KVXAsyncServiceOperationList.h"
#include "webservices/services/contactserver/KVXContactServerWebService.h"

namespace kvx {

class TKVXPopsEvaluator : public TKVXFinalizableWeakInterfacedObject,
                          public virtual IKVXCadencerEvent,
                          public virtual IKVXObservable,
                          public virtual IKVXPopsEvaluator {
 public:
  static constexpr uint32_t CPopsPingerTimeoutMs = 2500;
  static constexpr size_t CMaxPopNameLength = 253;

  // ADownloaderFactory empty: real HTTPS downloads.
  TKVXPopsEvaluator(TKVXPtr<IKVXConnectInfos> AConnectInfos,
                    TKVXPtr<IKVXProxySettingsRetriever> AProxySettingsRetriever,
                    TKVXPtr<IKVXAsyncServiceOperationList> APendingOperations,
                    TKVXPtr<IKVXAsyncServerService> AServerService,
                    TKVXHTTPDownloaderFactory ADownloaderFactory = {});

  std::string GetPreferredPop() override;
  void UpdatePops() override;
  void WaitForUpdatePopsCompletion() override;
  bool WaitForUpdatePopsCompletion(uint32_t ATimeoutMs) override;
  std::string GetReachablePop(const std::string& AMeetingPop) override;
  void RegisterObserver(const TKVXPtr<IKVXObserver>& AObserver) override;
  void UnregisterObserver(const TKVXPtr<IKVXObserver>& AObserver) override;
  void CadencerEvent() override;
  void Finalize() override;

  // A name the server may give: host or host:port, nothing that could move the request.
  static bool IsAcceptablePopName(const std::string& AName);

 private:
  void PopListReceived(const TKVXPtr<IKVXInterface>& AResult);
  void EvaluatePops(std::vector<std::string> APopList);
  void OnSetListPingableVCSReturn(const TKVXPtr<IKVXInterface>& AResult);
  void CompleteUpdate();

  std::string FPreferredPop;
  TKVXPtr<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXPingableVCS>>> FReachablePopList;
  TKVXPtr<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXPopPinger>>> FPopPingerList;
  const TKVXPtr<IKVXConnectInfos> FConnectInfos;
  const TKVXPtr<IKVXAsyncServerService> FServerService;
  const TKVXPtr<IKVXAsyncServiceOperationList> FPendingOperations;
  const TKVXPtr<IKVXObserversNotifier> FObserversNotifier;
  TKVXPtr<IKVXCadencer> FPopsPingerTimeout;
  bool FEvaluationStarted = false;
  const TKVXPtr<IKVXProxySettingsRetriever> FProxySettingsRetriever;
  const TKVXPtr<IKVXEvent> FUpdatePopsCompleted;
  const TKVXHTTPDownloaderFactory FDownloaderFactory;
  // Every pinger started, so Finalize can end its thread (a late one is no longer listed).
  std::vector<TKVXPtr<IKVXPopPinger>> FStartedPingers;
};

}  // namespace kvx
