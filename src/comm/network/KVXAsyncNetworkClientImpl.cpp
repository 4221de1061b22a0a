/*
 * Moves a network client's events off the layer's threads. Receive puts each packet in a bounded
 * queue that Drain empties, in order, into the owner's callback on its own thread. The three
 * connection events are each wrapped in a TConnectionEvent and posted to the async call sender.
 * The queue and the callback sit in TShared, which both the object and the thread hold, so either
 * one may be the last to go.
 */
#include "comm/network/KVXAsyncNetworkClientImpl.h"

#include <functional>

#include "comm/message/KVXCommMsgFormatImpl.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadBase.h"

namespace kvx {

namespace {

// One connection event on the main thread; it holds the callback until it has run.
class TConnectionEvent : public TKVXInterfacedObject, public virtual IKVXAsyncCallReceiver {
 public:
  TConnectionEvent(TKVXPtr<IKVXNetworkClientCallback> ACallBack,
                   std::function<void(IKVXNetworkClientCallback&)> AEvent)
      : FCallBack(std::move(ACallBack)), FEvent(std::move(AEvent)) {}
  // Runs the captured call on the callback the event holds, so the callback lives until that call
  // is done.
  void ReceiveAsyncCall(const TVariantArray&) override { FEvent(*FCallBack); }

 private:
  const TKVXPtr<IKVXNetworkClientCallback> FCallBack;
  const std::function<void(IKVXNetworkClientCallback&)> FEvent;
};

void PostEvent(const TKVXPtr<IKVXNetworkClientCallback>& ACallBack,
               std::function<void(IKVXNetworkClientCallback&)> AEvent) {
  // The lambda has captured every argument of the event, so the variant array stays empty.
  GetAsyncCallSender()->SendAsyncCall(
      TKVXPtr<IKVXAsyncCallReceiver>(MakeKVX<TConnectionEvent>(ACallBack, std::move(AEvent))),
      TVariantArray{});
}

// What a log line may tell of a packet: where it claims to come from and how long it is.
std::string PacketSummary(const TKVXBytes& APacket) {
  std::string source = "-";
  // The source ID is read only from a packet longer than the clear header that also passes
  // IsCommMsg; any other packet gets "-", so a 3-byte packet gives "src=- len=3".
  if (APacket.size() > size_t(CommMsgLayout::CClearHeaderLength) &&
      TKVXCommMsgParser::IsCommMsg(APacket))
    source = TKVXCommMsgParser::ExtractSourceID(APacket).ToString();
  return "src=" + source + " len=" + std::to_string(APacket.size());
}

}  // namespace

TKVXAsyncNetworkClientCallBack::TKVXAsyncNetworkClientCallBack(
    TKVXPtr<IKVXNetworkClientCallback> ACallBack)
    : FShared(std::make_shared<TShared>(std::move(ACallBack))) {
  KVX_ASSERT(FShared->FCallBack, "na");
  // The lambda takes its own copy of the shared state, so the thread keeps the queue and the
  // callback alive even after this object is gone.
  FThread = std::thread([shared = FShared] { Drain(shared); });
}

TKVXAsyncNetworkClientCallBack::~TKVXAsyncNetworkClientCallBack() {
  // Shutdown comes first because it wakes Drain's Pop with nothing and also wakes any Push waiting
  // for room, so the join below cannot hang on an empty or full queue.
  FShared->FMsgQueue.Shutdown();
  // The last reference may go on the thread itself, which cannot wait for its own end.
  if (FThread.get_id() == std::this_thread::get_id())
    FThread.detach();
  else if (FThread.joinable())
    FThread.join();
}

void TKVXAsyncNetworkClientCallBack::Drain(const std::shared_ptr<TShared>& AShared) {
  SetCurrentThreadName("Async callback");
  // The loop ends when Pop yields nothing, which happens only after Shutdown.
  while (auto packet = AShared->FMsgQueue.Pop()) {
    // The summary is built before Receive, because Receive takes the packet by move and leaves it
    // unusable for the log line.
    const std::string summary = PacketSummary(*packet);
    try {
      AShared->FCallBack->Receive(std::move(*packet));
    } catch (const std::exception& e) {
      UtilsLogError(AShared->FCallBack.get(), "TKVXAsyncNetworkClientCallBack.Receive %s: %s",
                    summary, e.what());
    }
  }
}

void TKVXAsyncNetworkClientCallBack::Receive(TKVXBytes AData) {
  // The queue outlives a destruction that wakes this wait.
  const std::shared_ptr<TShared> shared = FShared;
  shared->FMsgQueue.Push(std::move(AData));
}

void TKVXAsyncNetworkClientCallBack::Connected() {
  PostEvent(FShared->FCallBack, [](IKVXNetworkClientCallback& c) { c.Connected(); });
}

void TKVXAsyncNetworkClientCallBack::ConnectionFail(TKVXConnectionError AConnectionError,
                                                    const std::string& AErrorMsg) {
  PostEvent(FShared->FCallBack, [AConnectionError, AErrorMsg](IKVXNetworkClientCallback& c) {
    c.ConnectionFail(AConnectionError, AErrorMsg);
  });
}

void TKVXAsyncNetworkClientCallBack::Disconnected() {
  PostEvent(FShared->FCallBack, [](IKVXNetworkClientCallback& c) { c.Disconnected(); });
}

}  // namespace kvx
