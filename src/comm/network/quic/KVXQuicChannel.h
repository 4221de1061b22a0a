#pragma once
// One opened QUIC channel with its idle time and loss count, and the optional process-wide
// packet-loss statistics. Any thread: the last packet time is atomic, the statistics lock
// themselves; a channel's loss count is kept by the one loop thread that receives on it.

#include <atomic>
#include <cstdint>
#include <string>

#include "comm/network/quic/KVXQuicChannelUtils.h"
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

class IKVXProperties;

class IKVXQuicChannel : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4614CBFE-873F-44A1-B669-5D000996746E}");
  virtual void UpdateLastPacketTime() = 0;
  virtual uint32_t GetLastPacketTime() = 0;  // tick count in milliseconds
  virtual int64_t GetQuicChannelID() = 0;    // negative when opening failed
  // The number of packets lost before this one (negative for an older packet).
  virtual int32_t ReceivePacket(int64_t ANumSequence) = 0;
  virtual int32_t getLostPacket() = 0;
  virtual TChannelInfos GetChannelInfos() = 0;
  virtual void SetChannelInfos(const TChannelInfos& AChannelInfos) = 0;
  // "Quic address: %d" without infos, else "CommAddress: %s, Reliable: %s, Priority: %s".
  virtual std::string ToString() = 0;
};

class TKVXQuicChannel : public TKVXInterfacedObject, public virtual IKVXQuicChannel {
 public:
  // AClock: nullptr for the system clock; the last packet time starts now.
  explicit TKVXQuicChannel(int64_t AQuicChannelID, TKVXPtr<IKVXClock> AClock = nullptr);

  void UpdateLastPacketTime() override;
  uint32_t GetLastPacketTime() override { return FLastPacketTime.load(); }
  int64_t GetQuicChannelID() override { return FQuicChannelID; }
  int32_t ReceivePacket(int64_t ANumSequence) override;
  int32_t getLostPacket() override { return FPacketLost.load(); }
  TChannelInfos GetChannelInfos() override { return FChannelInfos; }
  void SetChannelInfos(const TChannelInfos& AChannelInfos) override;
  std::string ToString() override;

 private:
  const TKVXPtr<IKVXClock> FClock;
  const int64_t FQuicChannelID;
  std::atomic<int64_t> FLastSequenceNumber{-1};
  std::atomic<int32_t> FPacketLost{0};
  std::atomic<uint32_t> FLastPacketTime;
  TChannelInfos FChannelInfos;  // set once, before the channel is shared
};

class IKVXQuicStat : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8A6581C2-19FC-4DA2-86AE-A81835B361AE}");
  virtual int32_t ReceivePacket(int64_t AQuicChannelID, int64_t ANumSequence) = 0;
  // 0 with a warning "QuicChannel not found" for a channel never seen.
  virtual int32_t getPacketLostForChannel(int64_t AQuicChannelID) = 0;
  virtual int32_t getTotalPacketLost() = 0;
};

class TKVXQuicStat : public TKVXInterfacedObject, public virtual IKVXQuicStat {
 public:
  int32_t ReceivePacket(int64_t AQuicChannelID, int64_t ANumSequence) override;
  int32_t getPacketLostForChannel(int64_t AQuicChannelID) override;
  int32_t getTotalPacketLost() override;

 private:
  using TChannels = TKVXThreadSafeDictionary<int64_t, TKVXPtr<IKVXQuicChannel>>;
  const TKVXPtr<TChannels> FChannels = MakeKVX<TChannels>();
};

// The process's statistics: nil unless the start found "-showquicstats". Clients take the one
// present when they are made.
TKVXPtr<IKVXQuicStat> GetQuicStat();
void SetQuicStat(TKVXPtr<IKVXQuicStat> AQuicStat);

}  // namespace kvx
