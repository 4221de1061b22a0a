#pragma once
// The bases of every object published to other sites: the thread calls from other sites run on,
// the priority of the callbacks it receives, and who made the last call. The last caller is
// meaningful on the thread that runs the calls; the rest is set in constructors. Any thread.

#include <cstdint>
#include <string>

#include "comm/message/KVXCommEndPoint.h"
#include "comm/remote/KVXConnectedUserList.h"
#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"

namespace kvx {

class IKVXRemotableObject : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{661009EB-8C9A-4E2C-9710-68FD784A7FB9}");
  virtual TKVXCommReceiverType RemoteCallType() = 0;
  virtual TKVXMsgPriority RemoteCallPriority() = 0;
  virtual void SetLastRemoteCallerAddress(const TKVXCommAddress& ALastRemoteCallerAddress) = 0;
  virtual TKVXCommAddress GetLastRemoteCallerAddress() = 0;
};

class IKVXCommSessionAware : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B0BBA9FD-C077-4332-A983-664F7463800D}");
  virtual void SessionDisconnected(int32_t ASessionID) = 0;
};

// Answered by proxy clients and other objects bound to a site.
class IKVXCommSiteDependant : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0CFAAB95-0B36-40EB-A083-7B6EC040EA34}");
  virtual bool DependsOnSite(int32_t ASiteID) = 0;
};

// The remotable part over a weakly referencable base: calls from other sites on the "Default"
// pool at normal priority unless a descendant's constructor says otherwise.
template <class TBase>
class TKVXRemotableBase : public TBase,
                          public virtual IKVXCommSessionAware,
                          public virtual IKVXRemotableObject {
 public:
  TKVXCommReceiverType RemoteCallType() override { return FRemoteCallType; }
  TKVXMsgPriority RemoteCallPriority() override { return FRemoteCallPriority; }
  void SetLastRemoteCallerAddress(const TKVXCommAddress& AAddress) override {
    FLastRemoteCallerAddress = AAddress;
  }
  TKVXCommAddress GetLastRemoteCallerAddress() override { return FLastRemoteCallerAddress; }
  void SessionDisconnected(int32_t) override {}

 protected:
  TKVXRemotableBase() = default;
  void SetRemoteCallType(TKVXCommReceiverType AValue) { FRemoteCallType = AValue; }
  void SetRemoteCallPriority(TKVXMsgPriority AValue) { FRemoteCallPriority = AValue; }

 private:
  TKVXCommReceiverType FRemoteCallType = TKVXCommReceiverType::rtInThread;
  TKVXMsgPriority FRemoteCallPriority = TKVXMsgPriority::mpNormal;
  TKVXCommAddress FLastRemoteCallerAddress;
};

// Told of participants who join and leave: a departure reaches SessionDisconnected.
template <class TBase>
class TKVXUserRemotableBase : public TBase, public virtual IKVXConnectedUserChangeAware {
 public:
  void UserConnected(int32_t, const std::string&, bool) override {}
  void UserDisconnected(int32_t ASessionID) override { this->SessionDisconnected(ASessionID); }

 protected:
  TKVXUserRemotableBase() = default;
};

using TKVXRemotableObject = TKVXRemotableBase<TKVXWeakInterfacedObject>;
// Finalized by its owner before the last release; a proxy server drops calls to it afterwards.
using TKVXFinalizableRemotableObject = TKVXRemotableBase<TKVXFinalizableWeakInterfacedObject>;
using TKVXUserRemotableObject = TKVXUserRemotableBase<TKVXRemotableObject>;
using TKVXUserFinalizableRemotableObject = TKVXUserRemotableBase<TKVXFinalizableRemotableObject>;

// True when AInterface supports IKVXCommSiteDependant and depends on ASiteID.
bool IsCommSiteDependant(const TKVXPtr<IKVXInterface>& AInterface, int32_t ASiteID);
// Removes, under the list's lock and from the last to the first, every item that depends on
// ASiteID.
void RemoveSiteDependants(const TKVXPtr<IKVXInterfaceList>& AList, int32_t ASiteID);

}  // namespace kvx
