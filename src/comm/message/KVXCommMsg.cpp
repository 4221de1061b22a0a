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
  if (static_cast<uint64_t>(APosition) + static_cast<uint64_t>(ACount) > AAvailable)
    throw EKVXException("not enough data");
}
}  // namespace

std::string TKVXCommMsg::AsHexString() const {
  static constexpr char CDigits[] = "0123456789ABCDEF";
  std::string s(FBuffer.size() * 2, '0');
  for (size_t i = 0; i < FBuffer.size(); ++i) {
    s[2 * i] = CDigits[FBuffer[i] >> 4];
    s[2 * i + 1] = CDigits[FBuffer[i] & 0x0F];
  }
  return s;
}

void TKVXCommMsg::CopyTo(uint8_t* ADest, int APosition, int ACount) const {
  KVX_ASSERT(ADest != nullptr, "d");
  KVX_ASSERT(APosition >= 0, "p");
  KVX_ASSERT(ACount >= 0, "c");
  CheckEnoughData(FBuffer.size(), APosition, ACount);
  if (ACount > 0) std::memcpy(ADest, FBuffer.data() + APosition, size_t(ACount));
}

void TKVXCommMsgReader::Advance(int ACount) {
  KVX_ASSERT(ACount >= 0, "c");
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

void TKVXCommMsgBuilder::Reserve(int ACount) {
  KVX_ASSERT(!FDone, "m");
  KVX_ASSERT(ACount >= 0, "c");
  if (FPosition + size_t(ACount) > FLength) FLength = FPosition + size_t(ACount);
}

void TKVXCommMsgBuilder::AddToMsg(const uint8_t* AData, int ACount) {
  KVX_ASSERT(AData != nullptr, "d");
  Reserve(ACount);
  FBuffer.insert(FBuffer.end(), AData, AData + ACount);
  FPosition += size_t(ACount);
}

void TKVXCommMsgBuilder::AddToMsg(std::string_view AData) {
  if (AData.empty()) return;
  AddToMsg(reinterpret_cast<const uint8_t*>(AData.data()), static_cast<int>(AData.size()));
}

void TKVXCommMsgBuilder::AddToMsg(const TKVXCommMsg& AMsg) {
  const auto& bytes = AMsg.AsBytes();
  Reserve(AMsg.Length());
  FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());
  FPosition += bytes.size();
}

TKVXCommMsg TKVXCommMsgBuilder::ExtractMsg() {
  KVX_ASSERT(!FDone, "d");
  KVX_ASSERT(FPosition == FLength, "m");
  FDone = true;
  return TKVXCommMsg(std::move(FBuffer));
}

}  // namespace kvx
