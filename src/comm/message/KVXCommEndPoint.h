#pragma once
// Comm end points: addressed mailboxes of the local site, the table that maps an address to its
// receiver, the generator of unique addresses and the factory that puts them together.
// Any thread.

#include <cstdint>

#include "comm/message/KVXCommMsgFormat.h"
#include "comm/message/KVXMsgCommon.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

// Where a message for an end point is handled: on the "Default" pool, on the main thread, or on
// the thread that delivers it.
enum class TKVXCommReceiverType : uint8_t { rtInThread = 0, rtInMainThread = 1, rtDirect = 2 };

class IKVXCommAddressGenerator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{DE69F431-7DEC-45DD-BEF5-44290CEC2712}");
  virtual TKVXCommAddress GetUniqueAddress() = 0;
};

class IKVXCommReceiver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5AA74BEF-5E02-4F11-BA06-29F74C0BD154}");
  virtual void Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) = 0;
};

// An address is bound to at most one receiver.
class IKVXCommReceiverList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E5CC63B3-C0F2-4A76-8570-D38A4E340ACE}");
  virtual void Add(const TKVXCommAddress& AReceiverAddress,
                   const TKVXPtr<IKVXCommReceiver>& AReceiver) = 0;
  virtual void Remove(const TKVXCommAddress& AReceiverAddress) = 0;
  // nullptr when none is bound.
  virtual TKVXPtr<IKVXCommReceiver> Find(const TKVXCommAddress& AReceiverAddress) = 0;
};

// The payload is moved in when the caller gives it up; a view is copied.
class IKVXCommSender : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{43D2CC54-ECC2-41BA-9C8E-F9630F24BA04}");
  virtual void Send(const TKVXCommAddress& ATargetAddress, TKVXCommMsg AMsg, bool AReliable) = 0;
  virtual void Send(const TKVXCommAddressArray& ATargetAddressList, TKVXCommMsg AMsg,
                    bool AReliable) = 0;
};

class IKVXCommPrioritizedMsgSender : public virtual IKVXCommSender {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{688F20D8-2F70-44DA-BEC2-E79CE97D2BA6}");
  virtual void SendPrioritizedMsg(const TKVXCommAddress& ATargetAddress, TKVXCommMsg AMsg,
                                  bool AReliable, TKVXMsgPriority AMsgPriority) = 0;
  virtual void SendPrioritizedMsg(const TKVXCommAddressArray& ATargetAddressList, TKVXCommMsg AMsg,
                                  bool AReliable, TKVXMsgPriority AMsgPriority) = 0;
};

class IKVXCommEndPoint : public virtual IKVXCommSender {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B9C1D436-CC1D-4452-B713-34CEC93DFC19}");
  virtual TKVXCommAddress GetCommAddress() = 0;
};

class IKVXInitializableCommEndPoint : public virtual IKVXCommEndPoint {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{46CDB2EB-DD12-419B-BB60-2F31D15934DF}");
  virtual void InitReceiver(const TKVXPtr<IKVXCommReceiver>& ACommReceiver) = 0;
};

class IKVXCommEndPointFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5E4D3C6A-1121-4370-9927-A04027FE5F92}");
  // An end point at a generated address, handled on the "Default" pool, normal priority.
  virtual TKVXPtr<IKVXCommEndPoint> CreateCommEndPoint(
      const TKVXPtr<IKVXCommReceiver>& AReceiver) = 0;
  // ACommAddress 0.0 takes a generated address; any other is used as it is.
  virtual TKVXPtr<IKVXCommEndPoint> CreateCommEndPointEx(const TKVXPtr<IKVXCommReceiver>& AReceiver,
                                                         TKVXCommReceiverType AReceiverType,
                                                         const TKVXCommAddress& ACommAddress,
                                                         TKVXMsgPriority AMsgPriority) = 0;
};

}  // namespace kvx
