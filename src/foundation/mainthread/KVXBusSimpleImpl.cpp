/*
 * Implements the bus as a list of named channels, each holding one member per subscribed receiver.
 * Subscribe, UnSubscribe and Send all take the bus's recursive lock, find the channel by its
 * trimmed name and work on its member list. A member either calls its receiver at once, still
 * under that lock, or queues a closure on the main loop that checks the member's disabled flag
 * before delivering.
 */
#include "foundation/mainthread/KVXBusSimpleImpl.h"

#include <algorithm>

#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/object/KVXClosure.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {

TKVXChannelMember::TKVXChannelMember(std::string AChannelName, TKVXPtr<IKVXBusReceiver> AReceiver,
                                     bool AReceiveInMainThread)
    : FReceiveInMainThread(AReceiveInMainThread),
      FReceiver(std::move(AReceiver)),
      FChannelNameOwner(std::move(AChannelName)) {}

// Direct members are called on the sending thread inside Send. Main-thread members get a closure
// that holds the member itself, so the member outlives its removal from the channel until the
// closure has run.
void TKVXChannelMember::SendMessage(const TKVXPtr<IKVXInterface>& AMsg) {
  if (!FReceiveInMainThread) {
    FReceiver->BusMessageReceived(AMsg, FChannelNameOwner);
    return;
  }
  TKVXPtr<TKVXChannelMember> self(this);
  QueueInMainThread(BindProc(
      [self, AMsg] {
        // Set by RemoveMember under the bus lock; a delivery queued before UnSubscribe returned is
        // dropped here.
        if (self->FDisabled) return;
        self->FReceiver->BusMessageReceived(AMsg, self->FChannelNameOwner);
      },
      {}));
}

TKVXChannel::TKVXChannel(const std::string& AChannelName)
    : FChannelName(TrimAtOrBelowSpace(AChannelName)) {
  // The name is trimmed before this check, so " a " becomes "a" and an all-blank name fails.
  KVX_ASSERT_NOCODE(!FChannelName.empty());
}

void TKVXChannel::AddMember(bool AReceiveInMainThread, const TKVXPtr<IKVXBusReceiver>& AReceiver) {
  for (auto& m : FMemberList)
    if (m->GetReceiver() == AReceiver) return;  // the first subscription's mode stays
  FMemberList.push_back(MakeKVX<TKVXChannelMember>(FChannelName, AReceiver, AReceiveInMainThread));
}

void TKVXChannel::RemoveMember(const TKVXPtr<IKVXBusReceiver>& AReceiver) {
  auto it = std::find_if(
      FMemberList.begin(), FMemberList.end(),
      [&](const TKVXPtr<IKVXChannelMember>& m) { return m->GetReceiver() == AReceiver; });
  if (it == FMemberList.end()) return;
  (*it)->Disable();
  FMemberList.erase(it);
}

void TKVXChannel::SendMessageToMembers(const TKVXPtr<IKVXInterface>& AMsg) {
  // The count is taken once, so members that a receiver subscribes during this Send wait for the
  // next Send. The size check stops the index at the end if a receiver unsubscribes members
  // meanwhile.
  const size_t count = FMemberList.size();
  for (size_t i = 0; i < count && i < FMemberList.size(); ++i) {
    // Held in a local so the member stays alive while its receiver runs, even if it is removed
    // meanwhile.
    TKVXPtr<IKVXChannelMember> m = FMemberList[i];
    m->SendMessage(AMsg);
  }
}

TKVXBusSimpleImpl::~TKVXBusSimpleImpl() {
  std::lock_guard lock(FLock);
  FChannelList.clear();
}

TKVXPtr<IKVXChannel> TKVXBusSimpleImpl::FindChannel(const std::string& AName) {
  // Channels store their names without surrounding blanks; so does the lookup.
  const std::string name(TrimAtOrBelowSpace(AName));
  // The comparison is case-sensitive.
  for (auto& c : FChannelList)
    if (c->GetChannelName() == name) return c;
  return {};
}

void TKVXBusSimpleImpl::Subscribe(const TKVXPtr<IKVXBusReceiver>& ABusReceiver,
                                  const std::string& AChannel, bool AForceReceptionInMainThread) {
  KVX_ASSERT_NOCODE(!TrimAtOrBelowSpace(AChannel).empty());
  KVX_ASSERT_NOCODE(ABusReceiver);
  std::lock_guard lock(FLock);
  TKVXPtr<IKVXChannel> channel = FindChannel(AChannel);
  if (!channel) {
    channel = MakeKVX<TKVXChannel>(AChannel);
    // Channels are created on first subscription and are not removed when their last member
    // leaves.
    FChannelList.push_back(channel);
  }
  channel->AddMember(AForceReceptionInMainThread, ABusReceiver);
}

void TKVXBusSimpleImpl::UnSubscribe(const TKVXPtr<IKVXBusReceiver>& ABusReceiver) {
  KVX_ASSERT_NOCODE(ABusReceiver);
  std::lock_guard lock(FLock);
  // A receiver subscribed to several channels leaves all of them.
  for (auto& c : FChannelList) c->RemoveMember(ABusReceiver);
}

void TKVXBusSimpleImpl::Send(const std::string& ATargetChannel,
                             const TKVXPtr<IKVXInterface>& APayLoad) {
  KVX_ASSERT_NOCODE(!TrimAtOrBelowSpace(ATargetChannel).empty());
  std::lock_guard lock(FLock);
  TKVXPtr<IKVXChannel> channel = FindChannel(ATargetChannel);
  // Sending to a channel nobody ever subscribed to does nothing.
  if (channel) channel->SendMessageToMembers(APayLoad);
}

TKVXPtr<IKVXBus> NewBus() { return MakeKVX<TKVXBusSimpleImpl>(); }

}  // namespace kvx
