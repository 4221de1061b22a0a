/*
 * Connects local end points to the message gateway. The address generator gives each end point a
 * unique address on its site, and the receiver list maps an address's 64-bit value to the receiver
 * that takes its messages. The factory builds an end point, wraps it for the chosen thread and
 * registers the wrapper under its address. Sends go through the gateway with the payload wrapped
 * together with the end point's address. Arriving messages reach Receive through the registered
 * wrapper and go on to the receiver given at creation or by InitReceiver. InitSiteId must come
 * before the first generated address.
 */
#include "comm/message/KVXCommEndPointImpl.h"

#include <limits>

#include "comm/message/KVXCommMsgFormatImpl.h"
#include "comm/message/KVXCommReceiverImpl.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadObjects.h"

namespace kvx {

namespace {
constexpr size_t CReceiverListCapacity = 500;

// The write side of a dictionary's lock for a scope.
class TWriteLocked {
 public:
  explicit TWriteLocked(IKVXDictionary<int64_t, TKVXPtr<IKVXCommReceiver>>& ADictionary)
      : FDictionary(ADictionary) {
    FDictionary.WriteLock();
  }
  ~TWriteLocked() { FDictionary.WriteUnLock(); }
  TWriteLocked(const TWriteLocked&) = delete;
  TWriteLocked& operator=(const TWriteLocked&) = delete;

 private:
  IKVXDictionary<int64_t, TKVXPtr<IKVXCommReceiver>>& FDictionary;
};
}  // namespace

void TKVXCommAddressGenerator::InitSiteId(int32_t ASiteID) {
  KVX_ASSERT(ASiteID >= 0, "s");
  std::lock_guard lock(FLock);
  FSiteID = ASiteID;
}

// Ids start at CFirstGeneratedID and grow by one per call under FLock, so no two calls on one site
// get the same id.
TKVXCommAddress TKVXCommAddressGenerator::GetUniqueAddress() {
  TKVXCommAddress result;
  {
    std::lock_guard lock(FLock);
    KVX_ASSERT(FSiteID >= 0, "s");
    // Past the positive 32-bit range the object id turns negative: the validity check fails.
    const int64_t id = FNumberOfGeneratedIDs;
    // The counter stops at 2147483648 once 2147483647 has been handed out, so every later call
    // fails the check, not only the first one past the range.
    if (id <= std::numeric_limits<int32_t>::max()) ++FNumberOfGeneratedIDs;
    result = MakeCommAddress(FSiteID, id <= std::numeric_limits<int32_t>::max()
                                          ? static_cast<int32_t>(id)
                                          : std::numeric_limits<int32_t>::min());
  }
  KVX_ASSERT(result.IsValid(), result.ToString());
  return result;
}

TKVXCommReceiverList::TKVXCommReceiverList()
    : FReceiverList(MakeKVX<TKVXThreadSafeDictionary<int64_t, TKVXPtr<IKVXCommReceiver>>>(
          CReceiverListCapacity)) {}

TKVXCommReceiverList::~TKVXCommReceiverList() { FReceiverList->Clear(); }

void TKVXCommReceiverList::Add(const TKVXCommAddress& AReceiverAddress,
                               const TKVXPtr<IKVXCommReceiver>& AReceiver) {
  KVX_ASSERT(AReceiverAddress.Value() != 0, "a");
  KVX_ASSERT(AReceiver, "r");
  // One write lock spans the lookup and the insertion, so two threads adding the same address
  // cannot both find it free. The lock is released on any exit from the scope.
  TWriteLocked lock(*FReceiverList);
  auto& map = FReceiverList->GetDictionnary();
  const auto [it, inserted] = map.try_emplace(AReceiverAddress.Value(), AReceiver);
  // Adding the same receiver again under its own address is accepted and changes nothing.
  KVX_ASSERT(inserted || it->second == AReceiver, "aiu");
}

void TKVXCommReceiverList::Remove(const TKVXCommAddress& AReceiverAddress) {
  FReceiverList->Remove(AReceiverAddress.Value());
}

TKVXPtr<IKVXCommReceiver> TKVXCommReceiverList::Find(const TKVXCommAddress& AReceiverAddress) {
  TKVXPtr<IKVXCommReceiver> receiver;
  FReceiverList->TryGetValue(AReceiverAddress.Value(), receiver);
  return receiver;
}

TKVXCommEndPoint::TKVXCommEndPoint(const TKVXCommAddress& ACommAddress,
                                   TKVXMsgPriority AMsgPriority, TKVXPtr<IKVXCommGateway> AGateway,
                                   TKVXPtr<IKVXCommReceiverList> AReceiverList,
                                   TKVXPtr<IKVXCommReceiver> AReceiver)
    : FCommAddress(ACommAddress),
      FMsgPriority(AMsgPriority),
      FReceiver(std::move(AReceiver)),
      FReceiverList(std::move(AReceiverList)),
      FGateway(std::move(AGateway)) {
  KVX_ASSERT(FGateway, "g");
  KVX_ASSERT(FCommAddress.IsValid(), FCommAddress.ToString());
}

TKVXCommEndPoint::~TKVXCommEndPoint() {
  // The receiver is taken out under the lock and finalized after the lock is released, so
  // FinalizeIntf runs without FReceiverLock held.
  TKVXPtr<IKVXCommReceiver> receiver;
  {
    std::lock_guard lock(FReceiverLock);
    receiver.Swap(FReceiver);
  }
  FinalizeIntf(receiver);
}

// Every outgoing payload is paired with this end point's address before it reaches the gateway.
TKVXPtr<IKVXCommReceivedMsg> TKVXCommEndPoint::Wrap(TKVXCommMsg AMsg) const {
  return MakeKVX<TKVXCommReceivedMsg>(FCommAddress, std::move(AMsg));
}

void TKVXCommEndPoint::Send(const TKVXCommAddress& ATargetAddress, TKVXCommMsg AMsg,
                            bool AReliable) {
  SendPrioritizedMsg(ATargetAddress, std::move(AMsg), AReliable, FMsgPriority);
}

void TKVXCommEndPoint::Send(const TKVXCommAddressArray& ATargetAddressList, TKVXCommMsg AMsg,
                            bool AReliable) {
  SendPrioritizedMsg(ATargetAddressList, std::move(AMsg), AReliable, FMsgPriority);
}

void TKVXCommEndPoint::SendPrioritizedMsg(const TKVXCommAddress& ATargetAddress, TKVXCommMsg AMsg,
                                          bool AReliable, TKVXMsgPriority AMsgPriority) {
  FGateway->Relay(Wrap(std::move(AMsg)), ATargetAddress, AReliable, AMsgPriority);
}

void TKVXCommEndPoint::SendPrioritizedMsg(const TKVXCommAddressArray& ATargetAddressList,
                                          TKVXCommMsg AMsg, bool AReliable,
                                          TKVXMsgPriority AMsgPriority) {
  FGateway->Relay(Wrap(std::move(AMsg)), ATargetAddressList, AReliable, AMsgPriority);
}

void TKVXCommEndPoint::InitReceiver(const TKVXPtr<IKVXCommReceiver>& ACommReceiver) {
  KVX_ASSERT(ACommReceiver, "r");
  std::lock_guard lock(FReceiverLock);
  FReceiver = ACommReceiver;
}

TKVXPtr<IKVXCommReceiver> TKVXCommEndPoint::Receiver() {
  std::lock_guard lock(FReceiverLock);
  return FReceiver;
}

// The receiver is copied under the lock and called outside it. InitReceiver can therefore swap it
// during a delivery while the call keeps the old one referenced. With no receiver set yet, the "r"
// assertion fires.
void TKVXCommEndPoint::Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) {
  const TKVXPtr<IKVXCommReceiver> receiver = Receiver();
  KVX_ASSERT(receiver, "r");
  receiver->Receive(AReceivedMsg);
}

void TKVXCommEndPoint::Finalize() {
  TFinalizableInterfacedObject::Finalize();
  // FReceiverList is null for an end point built without a list, and then there is nothing to
  // remove.
  if (FReceiverList) FReceiverList->Remove(FCommAddress);
}

TKVXCommEndPointFactory::TKVXCommEndPointFactory(
    TKVXPtr<IKVXCommReceiverList> AReceiverList,
    TKVXPtr<IKVXCommAddressGenerator> ACommAddressGenerator, TKVXPtr<IKVXCommGateway> AGateway)
    : FReceiverList(std::move(AReceiverList)),
      FGateway(std::move(AGateway)),
      FCommAddressGenerator(std::move(ACommAddressGenerator)) {
  KVX_ASSERT(FReceiverList, "rl");
  KVX_ASSERT(FCommAddressGenerator, "ag");
  KVX_ASSERT(FGateway, "g");
}

TKVXPtr<IKVXCommEndPoint> TKVXCommEndPointFactory::CreateCommEndPoint(
    const TKVXPtr<IKVXCommReceiver>& AReceiver) {
  return CreateCommEndPointEx(AReceiver, TKVXCommReceiverType::rtInThread, TKVXCommAddress(),
                              TKVXMsgPriority::mpNormal);
}

TKVXPtr<IKVXCommEndPoint> TKVXCommEndPointFactory::CreateCommEndPointEx(
    const TKVXPtr<IKVXCommReceiver>& AReceiver, TKVXCommReceiverType AReceiverType,
    const TKVXCommAddress& ACommAddress, TKVXMsgPriority AMsgPriority) {
  const TKVXCommAddress address =
      ACommAddress.Value() == 0 ? FCommAddressGenerator->GetUniqueAddress() : ACommAddress;
  const auto endPoint =
      MakeKVX<TKVXCommEndPoint>(address, AMsgPriority, FGateway, FReceiverList, AReceiver);
  const TKVXPtr<IKVXCommReceiver> self(endPoint);
  TKVXPtr<IKVXCommReceiver> registered;
  // The list holds a wrapper except for rtDirect. rtInThread puts each message on a new thread
  // queue feeding the end point, and rtInMainThread passes it to the main thread. rtDirect
  // registers the end point itself, so Receive runs on the delivering thread.
  switch (AReceiverType) {
    case TKVXCommReceiverType::rtInThread:
      registered = MakeKVX<TKVXCommThreadedReceiver>(MakeKVX<TKVXThreadInterfaceQueue>(), self);
      break;
    case TKVXCommReceiverType::rtInMainThread:
      registered = MakeKVX<TKVXCommReceiverInMainThread>(self);
      break;
    case TKVXCommReceiverType::rtDirect:
      registered = self;
      break;
  }
  // A receiver type outside the three enumerators leaves registered null and fails here.
  KVX_ASSERT(registered, "rt");
  // Every call registers a newly made object, so a caller-given address that is already bound
  // fails "aiu" in Add, even when the same address is simply created twice.
  FReceiverList->Add(address, registered);
  return endPoint;
}

}  // namespace kvx
