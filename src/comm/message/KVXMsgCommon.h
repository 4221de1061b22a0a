#pragma once
// Comm end-point addresses, their lists, and the small shared types of comm messages.
// Values without shared state; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/reports/KVXException.h"

namespace kvx {

// The address of a comm end point. Its 64-bit form (`Value`) has the site in the high 32 bits
// and the object in the low 32 bits; that form is what remote interfaces and logical channels
// carry, and what the wire holds (little-endian: ObjId then SiteId).
struct TKVXCommAddress {
  int32_t ObjId = 0;   // the object within the site
  int32_t SiteId = 0;  // 0 is the server; a client's site id is its session id

  constexpr TKVXCommAddress() = default;
  constexpr TKVXCommAddress(int32_t ASiteId, int32_t AObjId) : ObjId(AObjId), SiteId(ASiteId) {}

  static constexpr TKVXCommAddress FromValue(int64_t AValue) {
    const auto u = static_cast<uint64_t>(AValue);
    return TKVXCommAddress(static_cast<int32_t>(static_cast<uint32_t>(u >> 32)),
                           static_cast<int32_t>(static_cast<uint32_t>(u)));
  }
  constexpr int64_t Value() const {
    return static_cast<int64_t>((uint64_t(uint32_t(SiteId)) << 32) | uint64_t(uint32_t(ObjId)));
  }
  constexpr void SetValue(int64_t AValue) { *this = FromValue(AValue); }

  // "site.object"
  std::string ToString() const;
  constexpr bool IsValid() const { return SiteId >= 0 && ObjId >= 1; }

  friend constexpr bool operator==(const TKVXCommAddress& a, const TKVXCommAddress& b) {
    return a.ObjId == b.ObjId && a.SiteId == b.SiteId;
  }
};
static_assert(sizeof(TKVXCommAddress) == 8);

constexpr TKVXCommAddress MakeCommAddress(int32_t ASiteId, int32_t AObjId) {
  return TKVXCommAddress(ASiteId, AObjId);
}

using TKVXCommAddressArray = std::vector<TKVXCommAddress>;

// A list of addresses with set-like helpers; order is kept.
struct TKVXCommAddresses {
  TKVXCommAddressArray Items;

  void Clear() { Items.clear(); }
  int Count() const { return static_cast<int>(Items.size()); }
  bool Empty() const { return Items.empty(); }
  // First equal entry, or -1.
  int IndexOf(const TKVXCommAddress& AAddr) const;
  // Appends only when not present.
  void Add(const TKVXCommAddress& AAddr);
  void AddArray(const TKVXCommAddressArray& AArray);
  // Appends always.
  void Append(const TKVXCommAddress& AAddr) { Items.push_back(AAddr); }
  // Deletes the first equal entry, keeping the order of the others.
  void Remove(const TKVXCommAddress& AAddr);
  // Deletes every entry of that site.
  void RemoveAll(int32_t ASiteID);
};

// The priority under which a message is handed to the network layer.
enum class TKVXMsgPriority : uint8_t { mpNormal = 0, mpHigh = 1 };

// The transport class a message to send is tagged with.
enum class TNetworkProtocol : uint8_t { npInternal = 0, npTCP = 1, npUDP = 2 };

// A message claims a source site other than the site it came from.
KVX_DECLARE_EXCEPTION(EKVXUnAuthorizedUser, EKVXException);

}  // namespace kvx
