/*
 * Runs the queue side of the sender thread. Send splits each message into fragments, queues them
 * by priority and signals the event. Each thread step waits on that event, or on a pacing
 * deadline, and then SendQueued writes fragments from the head of the queue through the subclass's
 * SendTCP or SendUDP. The pass stops when the queue is empty, a write reports false, or pacing
 * holds it back. Normal fragments share a byte budget per window, which QoS results reset through
 * a small forwarding object registered in the monitor's QoS list.
 */
#include "comm/network/tunnel/KVXNetworkSenderThreadImpl.h"

#include <chrono>
#include <thread>

#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

void TKVXNetworkSenderThreadQOSAware::HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                                                       const TKVXNetworkFlowAnalysis&, int32_t,
                                                       int32_t) {
  // Only the upload analysis sets the budget; the download figures and current rates are ignored.
  FOwner->HandleQoSResults(AUpload);
}

TKVXNetworkSenderThread::TKVXNetworkSenderThread(TKVXPtr<IKVXClock> AClock)
    : TKVXThreadBase(true),
      FEvent(NewCounterEvent()),
      FClock(AClock ? std::move(AClock) : GlobalSystemClock()) {}

TKVXNetworkSenderThread::~TKVXNetworkSenderThread() {
  // Clearing first leaves SendQueued nothing to take if the thread runs one more pass before it
  // sees the stop.
  FSendQueue.Clear();
  TerminateAndWaitFor();
}

void TKVXNetworkSenderThread::Terminate() {
  TKVXThreadBase::Terminate();
  // Wakes a thread blocked in WaitFor, possibly for KVX_INFINITE, so it sees Terminated at once.
  FEvent->SetEvent();
}

void TKVXNetworkSenderThread::Send(const TKVXBytes& AMsg, TNetworkProtocol AProtocol,
                                   TKVXMsgPriority APriority) {
  // Concurrent Send calls are serialized, so one message's fragments stay contiguous within their
  // priority queue.
  std::lock_guard lock(FSendLock);
  {
    std::lock_guard monitorLock(FMonitorLock);
    if (FNetworkMonitor) FNetworkMonitor->HandlePushMsgInQueue(AMsg);
  }
  for (const TKVXMsgFragment& fragment : FMsgSplitter.Split(AMsg)) {
    auto item = std::make_unique<TKVXNetworkMessageToSend>();
    item->Message = fragment.ToBytes();
    KVX_ASSERT(!item->Message.empty(), "l");
    item->Protocol = AProtocol;
    // mpHigh maps to qpHigh and every other message priority to qpNormal; this sender never queues
    // qpSuperHigh.
    item->Priority = APriority == TKVXMsgPriority::mpHigh ? TKVXQueuePriority::qpHigh
                                                          : TKVXQueuePriority::qpNormal;
    const TKVXQueuePriority priority = item->Priority;
    FSendQueue.Push(std::move(item), priority);
    // The event is signalled per fragment, so the thread can start on the first before the rest
    // are queued.
    FEvent->SetEvent();
  }
}

void TKVXNetworkSenderThread::SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& AMonitor) {
  std::lock_guard lock(FMonitorLock);
  FNetworkMonitor = AMonitor;
  // The forwarding object is made once and reused, so a later monitor gets the same listener.
  if (!FNetworkSenderThreadQOSAware)
    FNetworkSenderThreadQOSAware = MakeKVX<TKVXNetworkSenderThreadQOSAware>(this);
  if (const auto list = Supports<IKVXQoSAwareList>(FNetworkMonitor))
    list->Add(FNetworkSenderThreadQOSAware);
}

void TKVXNetworkSenderThread::Finalize() {
  std::lock_guard lock(FMonitorLock);
  if (FNetworkMonitor && FNetworkSenderThreadQOSAware)
    if (const auto list = Supports<IKVXQoSAwareList>(FNetworkMonitor))
      list->Remove(FNetworkSenderThreadQOSAware);
  FNetworkSenderThreadQOSAware = nullptr;
}

bool TKVXNetworkSenderThread::GetWaitForANewConnection() {
  std::lock_guard lock(FMonitorLock);
  return FWaitForANewConnection;
}

void TKVXNetworkSenderThread::SetWaitForANewConnection(bool AValue) {
  UtilsLogDebug(this, "%s.SetWaitForANewConnection %d", TKVXLogSelf(this).ClassName(), int(AValue));
  {
    std::lock_guard lock(FMonitorLock);
    FWaitForANewConnection = AValue;
  }
  // Wakes the thread so that clearing the flag resumes sending at once.
  FEvent->SetEvent();
}

void TKVXNetworkSenderThread::HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload) {
  // The window's budget is Max divided by 50, rounded to nearest: Max 100000 gives (100000+25)/50
  // = 2000 bytes. The sum is done in 64 bits so the +25 cannot wrap.
  FMitigateMaxUpload = uint32_t((uint64_t(AUpload.Max) + 25) / 50);
}

void TKVXNetworkSenderThread::ExecuteStep() {
  // The pacing deadline applies to this wait only. Later steps wait for a signal unless SendQueued
  // sets a new deadline.
  const uint32_t wait = FNextWaitMs;
  FNextWaitMs = KVX_INFINITE;
  FEvent->WaitFor(wait);
  if (Terminated()) return;
  try {
    SendQueued();
  } catch (const std::exception& e) {
    UtilsLogWarning(this, "%s.Run %s: %s", TKVXLogSelf(this).ClassName(), KVXClassName(typeid(e)),
                    e.what());
  }
}

void TKVXNetworkSenderThread::SendQueued() {
  while (!Terminated()) {
    bool canSend = true;
    // While a new connection is awaited, the pass sleeps 1 ms and re-signals, so the next step's
    // wait returns at once and the flag is polled about every millisecond.
    if (GetWaitForANewConnection()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      canSend = false;
    } else if (FlushPendingOutput()) {
      canSend = false;
    }
    if (!canSend) {
      FEvent->SetEvent();
      return;
    }
    // The head stays queued while it is written and is removed only after a write reports success,
    // so a failed write is retried on a later step.
    TKVXNetworkMessageToSend* item = FSendQueue.First();
    if (!item) return;
    const uint32_t now = FClock->TickCount();
    // Unsigned subtraction keeps this test right when the tick count wraps.
    if (now - FMitigateTimeMS > cMitigateWindowMs) {
      FMitigateTimeMS = now;
      FMitigateSent = 0;
    }
    // High-priority fragments are never held back, but they count toward the window. With a budget
    // of 2000 and 1500 already sent, a 1000-byte normal fragment still goes (1500 < 2000), the
    // total reaches 2500, and the next normal one waits.
    if (item->Priority == TKVXQueuePriority::qpNormal &&
        FMitigateSent >= FMitigateMaxUpload.load()) {
      // Paced: go on when the window ends (or at the next Send).
      FNextWaitMs = cMitigateWindowMs + 1 - (now - FMitigateTimeMS);
      return;
    }
    bool sent = false;
    switch (item->Protocol) {
      case TNetworkProtocol::npTCP:
        sent = SendTCP(*item);
        break;
      case TNetworkProtocol::npUDP:
        sent = SendUDP(*item);
        break;
      default:
        KVX_ASSERT(false, "np");
    }
    // After a failed write no deadline is set, so the fragment waits for the next signal.
    if (!sent) return;
    // The budget counts bytes of fragments, not messages.
    FMitigateSent += uint32_t(item->Message.size());
    FSendQueue.Remove(item);
  }
}

}  // namespace kvx
