/*
 * Starts operations for one owner and keeps them in a weak list, so that Unlink, or the list's own
 * destruction, detaches all of them at once. Start wraps the caller's observer in a closure that
 * times two spans: from the start of the call to the arrival of its result, then the run of the
 * observer itself. The closure writes one "[ASYNC]" log entry per result, and it also holds a
 * reference to the list, so the list outlives every pending result. CallName and ResultText build
 * the text of that entry.
 */
#include "webservices/async/KVXAsyncServiceOperationListImpl.h"

#include <fmt/printf.h>

#include <typeinfo>

#include "foundation/logging/KVXLogSelf.h"
#include "foundation/object/KVXClosure.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/timers/KVXChronometer.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/errors/KVXWebServiceError.h"

namespace kvx {

TKVXAsyncServiceOperationList::TKVXAsyncServiceOperationList() : FOps(NewWeakRefList()) {}

// Dropping the list detaches every operation it still knows, so none of them reports to a gone
// owner.
TKVXAsyncServiceOperationList::~TKVXAsyncServiceOperationList() { Unlink(); }

std::string TKVXAsyncServiceOperationList::CallName(
    const TKVXPtr<IKVXAsyncServiceOperation>& AOperation) {
  auto* operation = dynamic_cast<TKVXAsyncServiceOperation*>(AOperation.get());
  if (!operation) return {};
  TKVXPtr<IKVXAsyncWSCall> command = operation->GetAsyncWSCall();
  if (!command) return {};
  std::string name = KVXClassNameOf(*command);
  // For example, "TKVXCallWS_GetDevices<...>" becomes "TKVXCallWS_GetDevices", and the text after
  // the first "_" then gives "GetDevices"; a name without "_" is kept whole.
  name = name.substr(0, name.find('<'));  // a command class template names its call alone
  const size_t underscore = name.find('_');
  return underscore == std::string::npos ? name : name.substr(underscore + 1);
}

std::string TKVXAsyncServiceOperationList::ResultText(const std::string& ACallName,
                                                      const TKVXPtr<IKVXInterface>& AResult) {
  std::string result;
  if (!AResult)
    result = "nil";
  else if (auto error = AsWebServiceError(AResult))
    result = error->GetExceptionClass() + ": \"" + error->GetExceptionMsg(false) + "\"";
  else
    result = KVXClassNameOf(*AResult);
  // For example, "GetDevices(): nil;" for a null result.
  return ACallName + "(): " + result + ";";
}

void TKVXAsyncServiceOperationList::Start(const TKVXPtr<IKVXAsyncServiceOperation>& AOperation,
                                          const TKVXPtr<IKVXObserver>& AResultCallback) {
  KVX_ASSERT(AOperation, "o");
  TKVXPtr<IKVXChronometer> stopwatch = NewChronometer();
  stopwatch->Start();
  const std::string callName = CallName(AOperation);
  auto timing = [stopwatch, callName, AResultCallback](const TKVXPtr<IKVXInterface>& APayload) {
    // Network time runs from Start to the arrival of the result; restarting the stopwatch makes
    // the next Stop measure only the observer.
    const int64_t network = stopwatch->Stop();
    stopwatch->Start();
    // The log entry is written whether or not the caller's observer raises.
    struct TEntry {
      // These references stay valid because the entry is destroyed before the lambda returns.
      const TKVXPtr<IKVXChronometer>& Stopwatch;
      const std::string& CallName;
      const TKVXPtr<IKVXInterface>& Payload;
      int64_t Network;
      ~TEntry() {
        const int64_t callback = Stopwatch->Stop();
        const std::string text =
            fmt::sprintf("[ASYNC] %s\r\nNetwork:  %5d ms\r\nCallback: %5d ms\r\nTotal:    %5d ms",
                         ResultText(CallName, Payload), Network, callback, Network + callback);
        // While errors are hidden during a suspend, AsWebServiceError gives nullptr, so such
        // failures are logged at debug level.
        if (AsWebServiceError(Payload))
          UtilsLogError(nullptr, "%s", text);
        else
          UtilsLogDebug(nullptr, "%s", text);
      }
    } entry{stopwatch, callName, APayload, network};
    if (AResultCallback) AResultCallback->Update(APayload);
  };
  // The observer keeps the list alive while it lives.
  TKVXPtr<IKVXObserver> observer = closure::IKVXObserver(
      timing, {TKVXPtr<IKVXInterface>(static_cast<IKVXAsyncServiceOperationList*>(this))});
  AOperation->Start(observer);
  FOps->Add(AOperation);
}

void TKVXAsyncServiceOperationList::Unlink() {
  FOps->Lock();
  // Operations already destroyed give nullptr and are skipped; Clear then forgets the dead and the
  // live entries alike.
  for (const auto& weak : FOps->Snapshot())
    if (auto operation = WeakRefGetAs<IKVXAsyncServiceOperation>(weak)) operation->Unlink();
  FOps->Clear();
  FOps->Unlock();
}

int TKVXAsyncServiceOperationList::Count() { return FOps->Count(); }

TKVXPtr<IKVXAsyncServiceOperationList> NewAsyncServiceOperationList() {
  return MakeKVX<TKVXAsyncServiceOperationList>();
}

}  // namespace kvx
