/*
 * Chooses the POP to use: UpdatePops asks the server for its POP list, and PopListReceived passes
 * it to EvaluatePops, which filters and sorts the names, starts one pinger per new name and a
 * timer of CPopsPingerTimeoutMs. When the timer fires, CadencerEvent reads every pinger, keeps the
 * finished ones as reachable VCS entries, picks the fastest as preferred and sends the list to the
 * server. FUpdatePopsCompleted is reset at each update and set when it ends: an error answer, zero
 * or one POP, no pingers at time-out, or the server's reply to the reachable list. Other threads
 * wait on that event.
 */
#include "meeting/pops/KVXPopsEvaluatorImpl.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/object/KVXMethod2Observer.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLowerCase.h"
#include "foundation/timers/KVXChronoTrigger.h"
#include "webservices/errors/KVXWebServiceError.h"

namespace kvx {

namespace {

// e.g. {"a", "b:8443"} gives "a, b:8443"; an empty list gives an empty string.
std::string PopsJoinNames(const std::vector<std::string>& ANames) {
  std::string joined;
  for (const std::string& name : ANames) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

TKVXPopsEvaluator::TKVXPopsEvaluator(TKVXPtr<IKVXConnectInfos> AConnectInfos,
                                     TKVXPtr<IKVXProxySettingsRetriever> AProxySettingsRetriever,
                                     TKVXPtr<IKVXAsyncServiceOperationList> APendingOperations,
                                     TKVXPtr<IKVXAsyncServerService> AServerService,
                                     TKVXHTTPDownloaderFactory ADownloaderFactory)
    : FReachablePopList(MakeKVX<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXPingableVCS>>>()),
      FPopPingerList(MakeKVX<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXPopPinger>>>()),
      FConnectInfos(std::move(AConnectInfos)),
      FServerService(std::move(AServerService)),
      FPendingOperations(std::move(APendingOperations)),
      FObserversNotifier(NewObserversNotifierWeak()),
      FProxySettingsRetriever(std::move(AProxySettingsRetriever)),
      FUpdatePopsCompleted(NewDelphiEvent(true)),
      FDownloaderFactory(ADownloaderFactory ? std::move(ADownloaderFactory)
                                            : DefaultHTTPDownloaderFactory()) {
  KVX_ASSERT(FConnectInfos, "ci");
  KVX_ASSERT(FProxySettingsRetriever, "psr");
  KVX_ASSERT(FPendingOperations, "po");
  KVX_ASSERT(FServerService, "ss");
  // The service gets the connect infos before any request is made through it.
  FServerService->SetUp(FConnectInfos);
}

bool TKVXPopsEvaluator::IsAcceptablePopName(const std::string& AName) {
  // Allows 1 to CMaxPopNameLength characters with no space, control, DEL or URL delimiter, since
  // the name goes straight into an https URL.
  if (AName.empty() || AName.size() > CMaxPopNameLength) return false;
  for (unsigned char c : AName)
    if (c <= 0x20 || c == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\')
      return false;
  // host, host:port, [v6] or [v6]:port
  std::string_view rest = AName;
  if (rest.front() == '[') {
    const size_t close = rest.find(']');
    // close == 1 means empty brackets, "[]".
    if (close == std::string_view::npos || close == 1) return false;
    // An IPv6 address: anything else in brackets is read by the URL parser in its own way.
    const std::string_view address = rest.substr(1, close - 1);
    // e.g. "[::1]" passes, "[abc]" fails for lacking a colon, and "[fe80::1%eth0]" fails on '%'.
    if (address.find(':') == std::string_view::npos) return false;
    for (char c : address)
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    rest.remove_prefix(close + 1);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
  } else {
    // A bracket anywhere but first is refused, e.g. "a[b]".
    if (rest.find_first_of("[]") != std::string_view::npos) return false;
    const size_t colon = rest.find(':');
    // An empty host before the colon, as in ":443", is refused.
    if (colon == 0) return false;
    if (colon == std::string_view::npos) return true;
    // Leaves rest starting at the ':' so both branches share the port check below.
    rest.remove_prefix(colon);
  }
  rest.remove_prefix(1);  // the ':'
  // At most five digits keep the int far from overflow before the range test; e.g. "pop:8443"
  // gives 8443 and passes, while "pop:", "pop:0", "pop:99999" and "pop:+1" fail.
  if (rest.empty() || rest.size() > 5) return false;
  int port = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535;
}

// Set to the first sorted name of each list of one or more names, then replaced by the fastest
// finished POP when the time-out evaluates; an empty list, or nothing finished, leaves it as it
// was.
std::string TKVXPopsEvaluator::GetPreferredPop() { return FPreferredPop; }

void TKVXPopsEvaluator::RegisterObserver(const TKVXPtr<IKVXObserver>& AObserver) {
  FObserversNotifier->RegisterObserver(AObserver);
}

void TKVXPopsEvaluator::UnregisterObserver(const TKVXPtr<IKVXObserver>& AObserver) {
  FObserversNotifier->UnregisterObserver(AObserver);
}

void TKVXPopsEvaluator::UpdatePops() {
  // The POP list is requested from this server address, so it must be known first.
  KVX_ASSERT(!FConnectInfos->GetVMMSAddress().empty(), "Assertion failure");
  // Reset before the request starts, so a waiter cannot take the previous update's completion for
  // this one's.
  FUpdatePopsCompleted->ResetEvent();
  FPendingOperations->Unlink();
  FPendingOperations->Start(FServerService->GetServers(),
                            MethodToObserver(this, &TKVXPopsEvaluator::PopListReceived));
}

void TKVXPopsEvaluator::CompleteUpdate() { FUpdatePopsCompleted->SetEvent(); }

void TKVXPopsEvaluator::PopListReceived(const TKVXPtr<IKVXInterface>& AResult) {
  KVX_ASSERT(IsMainThread(), "TKVXPopsEvaluator.PopListReceived");
  // A string array is the list; any other answer is logged, observers are told and the update ends
  // with the lists unchanged.
  if (auto list = Supports<IKVXStringDynArray>(AResult)) {
    EvaluatePops(list->GetValue());
    return;
  }
  if (auto error = Supports<IKVXWebServiceError>(AResult)) {
    UtilsLogWarning(this,
                    "PopsEvaluator: webservice error when trying get Pop list from VMMS: %s - %s",
                    error->GetExceptionClass(), error->GetExceptionMsg(false));
  } else {
    UtilsLogWarning(this, "PopsEvaluator: unexpected answer to the Pop list request");
  }
  FObserversNotifier->NotifyObservers(TKVXPtr<IKVXPopsEvaluator>(this));
  CompleteUpdate();
}

void TKVXPopsEvaluator::EvaluatePops(std::vector<std::string> APopList) {
  KVX_ASSERT(IsMainThread(), "TKVXPopsEvaluator.EvaluatePops");
  std::vector<std::string> names;
  for (std::string& name : APopList) {
    // Only the length of a dropped name is logged, not its text.
    if (IsAcceptablePopName(name))
      names.push_back(std::move(name));
    else
      UtilsLogWarning(this, "PopsEvaluator: Pop name dropped, not a host[:port] (%d characters)",
                      int(name.size()));
  }
  // Case-blind order; of names equal but for case, the server's first stays.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return KVXLowerCase(a) < KVXLowerCase(b);
  });
  // unique removes only adjacent duplicates, which the case-blind sort has put side by side; e.g.
  // "Pop1", "b", "pop1" sorts to "b", "Pop1", "pop1" and keeps "b", "Pop1".
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) {
                            return KVXLowerCase(a) == KVXLowerCase(b);
                          }),
              names.end());
  UtilsLogInfo(this, "%s", "PopsEvaluator: evaluate Pops: " + PopsJoinNames(names));
  const TKVXPtr<IKVXPopsEvaluator> self(this);
  // An empty list clears the reachable list, so GetReachablePop returns the meeting's POP
  // unchanged.
  if (names.empty()) {
    UtilsLogWarning(this, "PopsEvaluator: VMMS sent an empty Pop list");
    FReachablePopList->Clear();
    FObserversNotifier->NotifyObservers(self);
    CompleteUpdate();
    return;
  }
  FPreferredPop = names.front();
  // With one POP there is nothing to compare, so nothing is pinged; clearing the reachable list
  // again makes GetReachablePop keep the meeting's POP.
  if (names.size() == 1) {
    UtilsLogInfo(this, "%s",
                 "PopsEvaluator: VMMS sent only one Pop (" + names.front() +
                     "), don't evaluate connectivity");
    FReachablePopList->Clear();
    FObserversNotifier->NotifyObservers(self);
    CompleteUpdate();
    return;
  }
  // A new list arriving while pingers run stops the old timer; the running pingers whose names
  // stay listed are kept and not started again.
  if (FEvaluationStarted && FPopsPingerTimeout) {
    FPopsPingerTimeout->AskToTerminate();
    UtilsLogDebug(this, "PopsEvaluator stop evaluation already started");
  }
  FEvaluationStarted = true;
  // FStartedPingers holds every pinger until it has finished, so Finalize can abort those still
  // running.
  std::erase_if(FStartedPingers, [](const TKVXPtr<IKVXPopPinger>& APinger) {
    return APinger->GetPingState() == TKVXPingState::psFinished;
  });
  // A name the new list no longer holds is not reported (its ping ends on its own).
  for (const std::string& listed : FPopPingerList->GetKeys())
    if (std::find(names.begin(), names.end(), listed) == names.end())
      FPopPingerList->Remove(listed);
  for (const std::string& name : names) {
    if (FPopPingerList->ContainsKey(name)) continue;
    const std::string url = "https://" + name + "/ping.html";
    const TKVXPtr<IKVXPopPinger> pinger = NewPopPinger(url, FDownloaderFactory);
    // Proxy settings are looked up per URL and set before PingPop, so the GET already goes through
    // them.
    pinger->SetProxySettings(FProxySettingsRetriever->ProxySettingsForURL(url));
    FPopPingerList->Add(name, pinger);
    FStartedPingers.push_back(pinger);
    pinger->PingPop();
  }
  // A fresh timer each time; an earlier one was asked to terminate either above or when its own
  // event ran.
  FPopsPingerTimeout = NewTimerCadencer();
  // This object is the timer's event target; CadencerEvent stops the timer itself.
  FPopsPingerTimeout->Start(TKVXPtr<IKVXCadencerEvent>(this), CPopsPingerTimeoutMs);
}

void TKVXPopsEvaluator::CadencerEvent() {
  KVX_ASSERT(IsMainThread(), "TKVXPopsEvaluator.CadencerEvent");
  // A snapshot of the pingers, so changes to the dictionary during the loops do not matter.
  const auto pingers = FPopPingerList->ToArray();
  // With no pingers the update ends without telling the server or the observers.
  if (pingers.empty()) {
    UtilsLogWarning(this, "PopsEvaluator FPopPingerList empty");
    if (FPopsPingerTimeout) FPopsPingerTimeout->AskToTerminate();
    CompleteUpdate();
    return;
  }
  struct TPopsOutcome {
    std::string Host;
    bool Finished;
    int32_t Time;
  };
  std::vector<TPopsOutcome> outcomes;
  for (const auto& [name, pinger] : pingers) {
    // Host is the pinger's FQDN, which carries a port when the name had one; unfinished pingers,
    // failed ones left psRunning included, count as unreachable.
    outcomes.push_back({pinger->GetPopFQDN(), pinger->GetPingState() == TKVXPingState::psFinished,
                        pinger->GetPingTimeMs()});
    const TPopsOutcome& o = outcomes.back();
    if (o.Finished)
      UtilsLogInfo(this, "PopsEvaluator %s = %d ms", o.Host, o.Time);
    else
      UtilsLogWarning(this, "PopsEvaluator %s not reachable", o.Host);
  }
  const TKVXPtr<IKVXInterfaceList> list = NewInterfaceList();
  auto reachable = MakeKVX<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXPingableVCS>>>();
  std::string text;
  for (const TPopsOutcome& o : outcomes) {
    if (!o.Finished) continue;
    const TKVXPtr<IKVXPingableVCS> vcs = MakeKVX<TKVXPingableVCS>(o.Host, o.Time);
    list->Add(vcs);
    reachable->AddOrSetValue(o.Host, vcs);
    text += o.Host + "=" + std::to_string(o.Time) + "ms, ";
  }
  // The dictionary is replaced whole, not edited; nothing finished leaves it empty.
  FReachablePopList = reachable;
  // Strict < keeps the first of equal times in snapshot order; e.g. times 40, 25, 25 pick the
  // second POP.
  int32_t best = INT32_MAX;
  for (const TPopsOutcome& o : outcomes) {
    if (o.Finished && o.Time < best) {
      best = o.Time;
      FPreferredPop = o.Host;
    }
  }
  UtilsLogInfo(this, "%s", "PopsEvaluator PreferredPop: " + FPreferredPop);
  UtilsLogInfo(this, "%s", "PopsEvaluator: send reachable VCS list: " + text);
  // The update completes only when the server answers this call, in OnSetListPingableVCSReturn; an
  // empty list is sent as well.
  FPendingOperations->Start(FServerService->SetListPingableVCS(list),
                            MethodToObserver(this, &TKVXPopsEvaluator::OnSetListPingableVCSReturn));
  FObserversNotifier->NotifyObservers(TKVXPtr<IKVXPopsEvaluator>(this));
  // Clearing the pinger list means the next list pings every name again.
  FPopPingerList->Clear();
  if (FPopsPingerTimeout) FPopsPingerTimeout->AskToTerminate();
  FEvaluationStarted = false;
}

void TKVXPopsEvaluator::OnSetListPingableVCSReturn(const TKVXPtr<IKVXInterface>& AResult) {
  KVX_ASSERT(IsMainThread(), "TKVXPopsEvaluator.OnSetListPingableVCSReturn");
  // The update is complete whether the server accepted the list or answered with an error.
  CompleteUpdate();
  if (auto error = Supports<IKVXWebServiceError>(AResult))
    UtilsLogWarning(this, "PopsEvaluator: webservice error on SetListPingableVCS service: %s - %s",
                    error->GetExceptionClass(), error->GetExceptionMsg(false));
}

void TKVXPopsEvaluator::WaitForUpdatePopsCompletion() { WaitForUpdatePopsCompletion(KVX_INFINITE); }

bool TKVXPopsEvaluator::WaitForUpdatePopsCompletion(uint32_t ATimeoutMs) {
  // The event is set from main-thread callbacks, so waiting on the main thread would block them
  // forever.
  KVX_ASSERT(!IsMainThread(),
             "TKVXPopsEvaluator.WaitForUpdatePopsCompletion event is set in main thread!");
  return FUpdatePopsCompleted->WaitFor(ATimeoutMs) == TKVXWaitResult::wrSignaled;
}

std::string TKVXPopsEvaluator::GetReachablePop(const std::string& AMeetingPop) {
  // The lookup is by exact text; an empty reachable list means nothing is known, so the meeting's
  // POP is kept; e.g. reachable {a, b} with meeting POP c gives FPreferredPop.
  if (FReachablePopList->GetCount() > 0 && !FReachablePopList->ContainsKey(AMeetingPop)) {
    UtilsLogInfo(this, "PopsEvaluator: meeting's Pop %s not reachable, choose relay Pop %s instead",
                 AMeetingPop, FPreferredPop);
    return FPreferredPop;
  }
  UtilsLogInfo(this, "PopsEvaluator: using meeting's Pop %s", AMeetingPop);
  return AMeetingPop;
}

void TKVXPopsEvaluator::Finalize() {
  // Unlinks the pending operations, then stops the timer and every pinger still running before the
  // base class finalizes.
  FPendingOperations->Unlink();
  if (FPopsPingerTimeout) FPopsPingerTimeout->AskToTerminate();
  FPopsPingerTimeout = nullptr;
  FEvaluationStarted = false;
  FPopPingerList->Clear();
  std::vector<TKVXPtr<IKVXPopPinger>> started;
  // Swapping into a local empties FStartedPingers before the aborts, each of which waits for its
  // thread.
  started.swap(FStartedPingers);
  for (const TKVXPtr<IKVXPopPinger>& pinger : started) pinger->AbortPing();
  TKVXFinalizableWeakInterfacedObject::Finalize();
}

}  // namespace kvx
