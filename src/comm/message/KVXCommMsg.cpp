/*
 * Implements a message that either owns its bytes or views bytes kept elsewhere, with FData and
 * FLength always pointing at the active storage. Track re-aims them at FOwned whenever that
 * changes, while a view keeps the span given to View. The reader walks a span with a
 * bounds-checked position. The builder appends into one reserved buffer, then hands it over once.
 */
#include "comm/message/KVXCommMsg.h"

#include <algorithm>
#include <cstring>

#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {
// Data-dependent, so a plain error the caller logs, not an assertion: a short packet from the
// network is no programming error.
void CheckEnoughData(size_t AAvailable, int APosition, int ACount) {
  // Widened to 64 bits so position plus count cannot overflow before the comparison.
  if (static_cast<uint64_t>(APosition) + static_cast<uint64_t>(ACount) > AAvailable)
    throw EKVXException("not enough data");
}

constexpr size_t CDigestBytes = 16;
}  // namespace

TKVXCommMsg TKVXCommMsg::View(std::span<const uint8_t> ABytes) {
  TKVXCommMsg m;
  m.FData = ABytes.data();
  m.FLength = ABytes.size();
  m.FIsView = true;
  return m;
}

TKVXCommMsg::TKVXCommMsg(TKVXCommMsg&& AOther) noexcept
    : FOwned(std::move(AOther.FOwned)),
      FData(AOther.FData),
      FLength(AOther.FLength),
      FIsView(AOther.FIsView) {
  if (!FIsView) Track();
  AOther.FOwned.clear();
  // The moved-from message becomes an empty owning message with length 0.
  AOther.Track();
  AOther.FIsView = false;
}

TKVXCommMsg& TKVXCommMsg::operator=(const TKVXCommMsg& AOther) {
  // Copy then move: the copy constructor always owns its bytes, so assigning from a view yields an
  // owned copy.
  if (this != &AOther) *this = TKVXCommMsg(AOther);
  return *this;
}

TKVXCommMsg& TKVXCommMsg::operator=(TKVXCommMsg&& AOther) noexcept {
  if (this == &AOther) return *this;
  FOwned = std::move(AOther.FOwned);
  FIsView = AOther.FIsView;
  FData = AOther.FData;
  FLength = AOther.FLength;
  if (!FIsView) Track();
  AOther.FOwned.clear();
  AOther.Track();
  AOther.FIsView = false;
  return *this;
}

std::span<uint8_t> TKVXCommMsg::MutableBytes() {
  KVX_ASSERT(!FIsView, "v");
  return FOwned;
}

TKVXBytes TKVXCommMsg::ExtractBytes() && {
  // A view owns nothing to move, so its bytes are copied out.
  TKVXBytes out = FIsView ? AsBytes() : std::move(FOwned);
  FOwned.clear();
  FIsView = false;
  Track();
  return out;
}

bool operator==(const TKVXCommMsg& a, const TKVXCommMsg& b) {
  return std::ranges::equal(a.Bytes(), b.Bytes());
}

std::string TKVXCommMsg::AsHexString(std::span<const uint8_t> ABuffer) {
  static constexpr char CDigits[] = "0123456789ABCDEF";
  std::string s(ABuffer.size() * 2, '0');
  for (size_t i = 0; i < ABuffer.size(); ++i) {
    // High nibble, then low: byte 0xA5 yields "A5".
    s[2 * i] = CDigits[ABuffer[i] >> 4];
    s[2 * i + 1] = CDigits[ABuffer[i] & 0x0F];
  }
  return s;
}

std::string CommBytesDigest(std::span<const uint8_t> ABytes) {
  const size_t shown = std::min(ABytes.size(), CDigestBytes);
  std::string s = "len=" + std::to_string(ABytes.size());
  if (shown == 0) return s;
  s += ' ';
  s += TKVXCommMsg::AsHexString(ABytes.first(shown));
  // Example: 20 bytes give "len=20 ", 32 hex digits and "...". An empty span gives just "len=0".
  if (shown < ABytes.size()) s += "...";
  return s;
}

void TKVXCommMsg::CopyTo(uint8_t* ADest, int APosition, int ACount) const {
  KVX_ASSERT(ADest != nullptr, "d");
  KVX_ASSERT(APosition >= 0, "p");
  KVX_ASSERT(ACount >= 0, "c");
  CheckEnoughData(FLength, APosition, ACount);
  if (ACount > 0) std::memcpy(ADest, FData + APosition, size_t(ACount));
}

void TKVXCommMsgReader::Advance(int ACount) {
  KVX_ASSERT(ACount >= 0, "c");
  // Clamped: at position 4 of 10 bytes, Advance(100) leaves the position at 10.
  FPosition = std::min(FMsg.size(), FPosition + size_t(ACount));
}

void TKVXCommMsgReader::CopyTo(uint8_t* ADest, int ACount) {
  KVX_ASSERT(ADest != nullptr, "d");
  KVX_ASSERT(ACount >= 0, "c");
  CheckEnoughData(FMsg.size(), static_cast<int>(FPosition), ACount);
  if (ACount > 0) std::memcpy(ADest, FMsg.data() + FPosition, size_t(ACount));
  FPosition += size_t(ACount);
}

TKVXCommMsgBuilder::TKVXCommMsgBuilder(int AInitialLength) {
  KVX_ASSERT(AInitialLength >= 0, "il");
  FLength = size_t(AInitialLength);
  FBuffer.reserve(FLength);
}

// Inserting into reserved room copies once and never zero-fills first.
void TKVXCommMsgBuilder::Append(const uint8_t* AData, size_t ACount) {
  KVX_ASSERT(!FDone, "m");
  // Appending past the expected length raises it, so the check in ExtractBytes only catches a
  // buffer shorter than announced.
  if (FBuffer.size() + ACount > FLength) FLength = FBuffer.size() + ACount;
  FBuffer.insert(FBuffer.end(), AData, AData + ACount);
}

void TKVXCommMsgBuilder::AddToMsg(const uint8_t* AData, int ACount) {
  KVX_ASSERT(AData != nullptr, "d");
  KVX_ASSERT(ACount >= 0, "c");
  Append(AData, size_t(ACount));
}

void TKVXCommMsgBuilder::AddToMsg(std::string_view AData) {
  // Empty text appends nothing and leaves the expected length unchanged.
  if (AData.empty()) return;
  Append(reinterpret_cast<const uint8_t*>(AData.data()), AData.size());
}

void TKVXCommMsgBuilder::AddToMsg(const TKVXCommMsg& AMsg) {
  Append(AMsg.Bytes().data(), AMsg.Bytes().size());
}

TKVXBytes TKVXCommMsgBuilder::ExtractBytes() {
  KVX_ASSERT(!FDone, "d");
  KVX_ASSERT(FBuffer.size() == FLength, "m");
  FDone = true;
  // The builder is done afterwards; any further append or extract hits an assertion.
  return std::move(FBuffer);
}

TKVXCommMsg TKVXCommMsgBuilder::ExtractMsg() { return TKVXCommMsg(ExtractBytes()); }

}  // namespace kvx
