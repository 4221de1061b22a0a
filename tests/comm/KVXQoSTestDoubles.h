#pragma once
// The QoS exchanger's end point and its factory, standing in for the comm end points: the end
// point keeps what it is asked to send. For tests, the QoS fuzzer and the QoS benchmark (no
// GoogleTest here). Any thread.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "comm/message/KVXCommEndPoint.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"

namespace kvx::test {

class TRecordingEndPoint : public TFinalizableInterfacedObject,
                           public virtual IKVXCommEndPoint,
                           public virtual IKVXCommPrioritizedMsgSender {
 public:
  struct TSent {
    TKVXCommAddress Target;
    std::string Payload;
    bool Reliable = false;
    TKVXMsgPriority Priority = TKVXMsgPriority::mpHigh;
  };
  explicit TRecordingEndPoint(TKVXCommAddress AAddress) : FAddress(AAddress) {}
  TKVXCommAddress GetCommAddress() override { return FAddress; }
  void Send(const TKVXCommAddress& ATarget, TKVXCommMsg AMsg, bool AReliable) override {
    SendPrioritizedMsg(ATarget, std::move(AMsg), AReliable, TKVXMsgPriority::mpHigh);
  }
  // The exchanger sends to one address only; a list is kept as sent to 0.0.
  void Send(const TKVXCommAddressArray&, TKVXCommMsg AMsg, bool AReliable) override {
    SendPrioritizedMsg(TKVXCommAddress(), std::move(AMsg), AReliable, TKVXMsgPriority::mpHigh);
  }
  void SendPrioritizedMsg(const TKVXCommAddress& ATarget, TKVXCommMsg AMsg, bool AReliable,
                          TKVXMsgPriority APriority) override {
    std::lock_guard lock(FLock);
    if (FKeep) FSent.push_back({ATarget, AMsg.AsString(), AReliable, APriority});
  }
  void SendPrioritizedMsg(const TKVXCommAddressArray&, TKVXCommMsg AMsg, bool AReliable,
                          TKVXMsgPriority APriority) override {
    SendPrioritizedMsg(TKVXCommAddress(), std::move(AMsg), AReliable, APriority);
  }
  std::vector<TSent> TakeSent() {
    std::lock_guard lock(FLock);
    return std::exchange(FSent, {});
  }
  void DropSent() {
    std::lock_guard lock(FLock);
    FKeep = false;
  }

 private:
  const TKVXCommAddress FAddress;
  std::mutex FLock;
  bool FKeep = true;
  std::vector<TSent> FSent;
};

// Makes one recording end point per CreateCommEndPointEx and remembers how it was asked.
class TRecordingEndPointFactory : public TKVXInterfacedObject,
                                  public virtual IKVXCommEndPointFactory {
 public:
  TKVXPtr<IKVXCommReceiver> Receiver;
  TKVXCommReceiverType ReceiverType = TKVXCommReceiverType::rtDirect;
  TKVXMsgPriority Priority = TKVXMsgPriority::mpNormal;
  TKVXPtr<TRecordingEndPoint> EndPoint;
  int Created = 0;
  bool DropSent = false;  // the end points keep nothing

  TKVXPtr<IKVXCommEndPoint> CreateCommEndPoint(
      const TKVXPtr<IKVXCommReceiver>& AReceiver) override {
    return CreateCommEndPointEx(AReceiver, TKVXCommReceiverType::rtInThread, {},
                                TKVXMsgPriority::mpNormal);
  }
  TKVXPtr<IKVXCommEndPoint> CreateCommEndPointEx(const TKVXPtr<IKVXCommReceiver>& AReceiver,
                                                 TKVXCommReceiverType AReceiverType,
                                                 const TKVXCommAddress& AAddress,
                                                 TKVXMsgPriority APriority) override {
    ++Created;
    Receiver = AReceiver;
    ReceiverType = AReceiverType;
    Priority = APriority;
    EndPoint = MakeKVX<TRecordingEndPoint>(AAddress);
    if (DropSent) EndPoint->DropSent();
    return EndPoint;
  }
};

}  // namespace kvx::test
