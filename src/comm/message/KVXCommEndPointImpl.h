#pragma once
// The address generator, the receiver list, the end point and the end-point factory. Any thread.

#include <cstdint>
#include <mutex>

#include "comm/message/KVXCommEndPoint.h"
#include "comm/message/KVXCommGateway.h"
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"

namespace kvx {

// Object ids of one site from 1310897609 on; never wraps (running out is an assertion).
class TKVXCommAddressGenerator : public TKVXInterfacedObject,
                                 public virtual IKVXCommAddressGenerator {
 public:
  static constexpr int32_t CFirstGeneratedID = 1310897609;  // 0x4E22B5C9

  // Once the connection's site id is known (a negative id is an assertion).
  void InitSiteId(int32_t ASiteID);
  TKVXCommAddress GetUniqueAddress() override;

 private:
  std::mutex FLock;
  int32_t FSiteID = -1;
  int64_t FNumberOfGeneratedIDs = CFirstGeneratedID;
};

class TKVXCommReceiverList : public TKVXInterfacedObject, public virtual IKVXCommReceiverList {
 public:
  TKVXCommReceiverList();
  ~TKVXCommReceiverList() override;

  // Assertions "a" for 0.0, "r" without a receiver, "aiu" for an address bound to another one.
  void Add(const TKVXCommAddress& AReceiverAddress,
           const TKVXPtr<IKVXCommReceiver>& AReceiver) override;
  void Remove(const TKVXCommAddress& AReceiverAddress) override;
  TKVXPtr<IKVXCommReceiver> Find(const TKVXCommAddress& AReceiverAddress) override;

 private:
  const TKVXPtr<TKVXThreadSafeDictionary<int64_t, TKVXPtr<IKVXCommReceiver>>> FReceiverList;
};

// An end point is registered from its creation by the factory until its Finalize.
class TKVXCommEndPoint : public TFinalizableInterfacedObject,
                         public virtual IKVXInitializableCommEndPoint,
                         public virtual IKVXCommReceiver,
                         public virtual IKVXCommPrioritizedMsgSender {
 public:
  // AGateway is required; AReceiverList and AReceiver may be nil (a receiver may come later
  // through InitReceiver; an end point without a list is never unregistered).
  TKVXCommEndPoint(const TKVXCommAddress& ACommAddress, TKVXMsgPriority AMsgPriority,
                   TKVXPtr<IKVXCommGateway> AGateway, TKVXPtr<IKVXCommReceiverList> AReceiverList,
                   TKVXPtr<IKVXCommReceiver> AReceiver);
  ~TKVXCommEndPoint() override;

  void Send(const TKVXCommAddress& ATargetAddress, TKVXCommMsg AMsg, bool AReliable) override;
  void Send(const TKVXCommAddressArray& ATargetAddressList, TKVXCommMsg AMsg,
            bool AReliable) override;
  void SendPrioritizedMsg(const TKVXCommAddress& ATargetAddress, TKVXCommMsg AMsg, bool AReliable,
                          TKVXMsgPriority AMsgPriority) override;
  void SendPrioritizedMsg(const TKVXCommAddressArray& ATargetAddressList, TKVXCommMsg AMsg,
                          bool AReliable, TKVXMsgPriority AMsgPriority) override;
  TKVXCommAddress GetCommAddress() override { return FCommAddress; }
  void InitReceiver(const TKVXPtr<IKVXCommReceiver>& ACommReceiver) override;
  void Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) override;
  void Finalize() override;

 private:
  TKVXPtr<IKVXCommReceivedMsg> Wrap(TKVXCommMsg AMsg) const;
  TKVXPtr<IKVXCommReceiver> Receiver();

  const TKVXCommAddress FCommAddress;
  const TKVXMsgPriority FMsgPriority;
  std::mutex FReceiverLock;  // InitReceiver may come while messages arrive
  TKVXPtr<IKVXCommReceiver> FReceiver;
  TKVXPtr<IKVXCommReceiverList> FReceiverList;
  TKVXPtr<IKVXCommGateway> FGateway;
};

class TKVXCommEndPointFactory : public TKVXInterfacedObject,
                                public virtual IKVXCommEndPointFactory {
 public:
  // All three are required.
  TKVXCommEndPointFactory(TKVXPtr<IKVXCommReceiverList> AReceiverList,
                          TKVXPtr<IKVXCommAddressGenerator> ACommAddressGenerator,
                          TKVXPtr<IKVXCommGateway> AGateway);

  TKVXPtr<IKVXCommEndPoint> CreateCommEndPoint(const TKVXPtr<IKVXCommReceiver>& AReceiver) override;
  TKVXPtr<IKVXCommEndPoint> CreateCommEndPointEx(const TKVXPtr<IKVXCommReceiver>& AReceiver,
                                                 TKVXCommReceiverType AReceiverType,
                                                 const TKVXCommAddress& ACommAddress,
                                                 TKVXMsgPriority AMsgPriority) override;

 private:
  const TKVXPtr<IKVXCommReceiverList> FReceiverList;
  const TKVXPtr<IKVXCommGateway> FGateway;
  const TKVXPtr<IKVXCommAddressGenerator> FCommAddressGenerator;
};

}  // namespace kvx
