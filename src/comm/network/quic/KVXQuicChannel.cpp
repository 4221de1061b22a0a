/*
 * Keeps per-channel QUIC state and optional packet-loss statistics. A TKVXQuicChannel holds its
 * library channel id, the tick of its last packet, and a running loss count taken from the gaps
 * between sequence numbers. TKVXQuicStat maps library channel ids to such channels, creating one
 * for the first packet seen on an id, and sums their losses on request. The process-wide
 * statistics pointer is read and replaced under its own mutex.
 */
#include "comm/network/quic/KVXQuicChannel.h"

#include <mutex>

#include <fmt/printf.h>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

std::mutex GQuicStatLock;
TKVXPtr<IKVXQuicStat> GQuicStat;

const char* PriorityName(TKVXMsgPriority APriority) {
  return APriority == TKVXMsgPriority::mpHigh ? "mpHigh" : "mpNormal";
}

}  // namespace

TKVXQuicChannel::TKVXQuicChannel(int64_t AQuicChannelID, TKVXPtr<IKVXClock> AClock)
    : FClock(AClock ? std::move(AClock) : GlobalSystemClock()),
      FQuicChannelID(AQuicChannelID),
      FLastPacketTime(FClock->TickCount()) {}

void TKVXQuicChannel::UpdateLastPacketTime() { FLastPacketTime.store(FClock->TickCount()); }

int32_t TKVXQuicChannel::ReceivePacket(int64_t ANumSequence) {
  // The previous number is swapped out atomically and the gap is taken in unsigned arithmetic,
  // which avoids signed overflow. After -1 (no packet yet), packet 0 gives 0 lost. After 2, packet
  // 5 gives 2 lost. After 5, packet 3 gives -3, which lowers the running count.
  const int64_t last = FLastSequenceNumber.exchange(ANumSequence);
  // In 64 bits, then cut to 32 as the counter is.
  const auto lost = int32_t(uint32_t(uint64_t(ANumSequence) - uint64_t(last) - 1));
  FPacketLost.fetch_add(lost);
  return lost;
}

void TKVXQuicChannel::SetChannelInfos(const TChannelInfos& AChannelInfos) {
  FChannelInfos = AChannelInfos;
}

std::string TKVXQuicChannel::ToString() {
  if (!FChannelInfos.IsSet()) return fmt::sprintf("Quic address: %d", FQuicChannelID);
  return fmt::sprintf("CommAddress: %s, Reliable: %s, Priority: %s",
                      TKVXCommAddress::FromValue(FChannelInfos.LogicalChannel).ToString(),
                      FChannelInfos.Reliable ? "True" : "False",
                      PriorityName(FChannelInfos.Priority));
}

int32_t TKVXQuicStat::ReceivePacket(int64_t AQuicChannelID, int64_t ANumSequence) {
  TKVXPtr<IKVXQuicChannel> channel;
  // The first lookup runs without the write lock. On a miss the id is searched again under the
  // write lock, because another thread may have inserted it meanwhile, so each id gets one
  // channel. Channels made here use the system clock.
  if (!FChannels->TryGetValue(AQuicChannelID, channel)) {
    TKVXWriteGuard guard(FChannels->GetLock());
    auto& channels = FChannels->GetDictionnary();
    auto it = channels.find(AQuicChannelID);
    if (it == channels.end())
      it = channels.emplace(AQuicChannelID, MakeKVX<TKVXQuicChannel>(AQuicChannelID)).first;
    channel = it->second;
  }
  return channel->ReceivePacket(ANumSequence);
}

int32_t TKVXQuicStat::getPacketLostForChannel(int64_t AQuicChannelID) {
  TKVXPtr<IKVXQuicChannel> channel;
  if (!FChannels->TryGetValue(AQuicChannelID, channel)) {
    UtilsLogWarning(this, "QuicChannel not found");
    return 0;
  }
  return channel->getLostPacket();
}

int32_t TKVXQuicStat::getTotalPacketLost() {
  TKVXReadGuard guard(FChannels->GetLock());
  int32_t total = 0;
  for (const auto& [id, channel] : FChannels->GetDictionnary())
    total = int32_t(uint32_t(total) + uint32_t(channel->getLostPacket()));
  return total;
}

TKVXPtr<IKVXQuicStat> GetQuicStat() {
  std::lock_guard lock(GQuicStatLock);
  return GQuicStat;
}

void SetQuicStat(TKVXPtr<IKVXQuicStat> AQuicStat) {
  std::lock_guard lock(GQuicStatLock);
  GQuicStat = std::move(AQuicStat);
}

}  // namespace kvx
