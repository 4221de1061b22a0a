/*
 * Declares the bus's building blocks: the bus owns channels, each channel owns members, and each
 * member pairs one receiver with its delivery mode. Channels and members are reached only through
 * the bus, whose lock guards both lists. Queued main-thread deliveries read a member without that
 * lock, through its const fields and atomic disabled flag.
 */
#pragma once
// The bus: channels in creation order, members in subscription order. Threads: see KVXBus.h.

#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/mainthread/KVXBus.h"

namespace kvx {

// One receiver's place in one channel; Disable stops main-thread deliveries that are already
// queued.
class IKVXChannelMember : public virtual IKVXInterface {
 public:
  virtual TKVXPtr<IKVXBusReceiver> GetReceiver() = 0;
  virtual bool IsReceiveInMainThread() = 0;
  virtual void SendMessage(const TKVXPtr<IKVXInterface>& AMsg) = 0;
  virtual void Disable() = 0;
};

class IKVXChannel : public virtual IKVXInterface {
 public:
  virtual void AddMember(bool AReceiveInMainThread, const TKVXPtr<IKVXBusReceiver>& AReceiver) = 0;
  virtual void RemoveMember(const TKVXPtr<IKVXBusReceiver>& AReceiver) = 0;
  virtual std::string GetChannelName() = 0;
  virtual void SendMessageToMembers(const TKVXPtr<IKVXInterface>& AMsg) = 0;
};

class TKVXChannelMember : public TKVXInterfacedObject, public virtual IKVXChannelMember {
 public:
  TKVXChannelMember(std::string AChannelName, TKVXPtr<IKVXBusReceiver> AReceiver,
                    bool AReceiveInMainThread);
  TKVXPtr<IKVXBusReceiver> GetReceiver() override { return FReceiver; }
  bool IsReceiveInMainThread() override { return FReceiveInMainThread; }
  void SendMessage(const TKVXPtr<IKVXInterface>& AMsg) override;
  void Disable() override { FDisabled = true; }

 private:
  // Fixed at the first subscription; a later Subscribe with the other mode does not change it.
  const bool FReceiveInMainThread;
  const TKVXPtr<IKVXBusReceiver> FReceiver;
  // A copy of the channel's trimmed name, handed to the receiver as the source channel.
  const std::string FChannelNameOwner;
  // Atomic because it is written under the bus lock and read by queued closures on the main
  // thread.
  std::atomic<bool> FDisabled{false};
};

// Holds at most one member per receiver, in subscription order.
class TKVXChannel : public TKVXInterfacedObject, public virtual IKVXChannel {
 public:
  explicit TKVXChannel(const std::string& AChannelName);
  void AddMember(bool AReceiveInMainThread, const TKVXPtr<IKVXBusReceiver>& AReceiver) override;
  void RemoveMember(const TKVXPtr<IKVXBusReceiver>& AReceiver) override;
  std::string GetChannelName() override { return FChannelName; }
  void SendMessageToMembers(const TKVXPtr<IKVXInterface>& AMsg) override;

 private:
  std::vector<TKVXPtr<IKVXChannelMember>> FMemberList;  // guarded by the bus lock
  const std::string FChannelName;
};

class TKVXBusSimpleImpl : public TKVXInterfacedObject, public virtual IKVXBus {
 public:
  ~TKVXBusSimpleImpl() override;
  void Subscribe(const TKVXPtr<IKVXBusReceiver>& ABusReceiver, const std::string& AChannel,
                 bool AForceReceptionInMainThread) override;
  void UnSubscribe(const TKVXPtr<IKVXBusReceiver>& ABusReceiver) override;
  void Send(const std::string& ATargetChannel, const TKVXPtr<IKVXInterface>& APayLoad) override;
  std::string GetClassname() override { return "TKVXBusSimpleImpl"; }

 private:
  TKVXPtr<IKVXChannel> FindChannel(const std::string& AName);  // under FLock

  // Recursive: a receiver called inside Send may send, subscribe or unsubscribe.
  std::recursive_mutex FLock;
  // Searched linearly by FindChannel on every Subscribe and Send.
  std::vector<TKVXPtr<IKVXChannel>> FChannelList;
};

}  // namespace kvx
