#pragma once
// One comm message's bytes, and the records that read and build them.
// Values without shared state; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/containers/KVXBytes.h"

namespace kvx {

class TKVXCommMsg {
 public:
  TKVXCommMsg() = default;
  // Takes the array (move it in to avoid a copy).
  explicit TKVXCommMsg(TKVXBytes AData) : FBuffer(std::move(AData)) {}
  // Copies the 8-bit text.
  explicit TKVXCommMsg(std::string_view AData) : FBuffer(AData.begin(), AData.end()) {}

  int Length() const { return static_cast<int>(FBuffer.size()); }
  std::string AsString() const { return AsString(FBuffer); }
  static std::string AsString(std::span<const uint8_t> ABuffer) {
    return std::string(ABuffer.begin(), ABuffer.end());
  }
  // Two upper-case hexadecimal digits per byte, no separator.
  std::string AsHexString() const;
  const TKVXBytes& AsBytes() const { return FBuffer; }
  TKVXBytes& AsBytes() { return FBuffer; }
  // Copies ACount bytes from APosition; raises EKVXException "not enough data" when fewer remain.
  void CopyTo(uint8_t* ADest, int APosition, int ACount) const;

  friend bool operator==(const TKVXCommMsg&, const TKVXCommMsg&) = default;

 private:
  TKVXBytes FBuffer;
};

// Reads a message front to back. It views the bytes: they must outlive the reader.
class TKVXCommMsgReader {
 public:
  explicit TKVXCommMsgReader(std::span<const uint8_t> AMsg) : FMsg(AMsg) {}
  explicit TKVXCommMsgReader(const TKVXCommMsg& AMsg) : FMsg(AMsg.AsBytes()) {}

  int Position() const { return static_cast<int>(FPosition); }
  int Remaining() const { return static_cast<int>(FMsg.size() - FPosition); }
  // Moves forward, stopping at the end.
  void Advance(int ACount);
  // Copies from the position and advances; raises "not enough data" like TKVXCommMsg::CopyTo.
  void CopyTo(uint8_t* ADest, int ACount);
  // The bytes from the position to the end.
  std::span<const uint8_t> Rest() const { return FMsg.subspan(FPosition); }

 private:
  std::span<const uint8_t> FMsg;
  size_t FPosition = 0;
};

// Builds a message by appending. The initial length should be exact: ExtractMsg checks it.
class TKVXCommMsgBuilder {
 public:
  explicit TKVXCommMsgBuilder(int AInitialLength);

  void AddToMsg(const uint8_t* AData, int ACount);
  void AddToMsg(std::string_view AData);
  void AddToMsg(const TKVXCommMsg& AMsg);
  // Returns the message and marks the builder done.
  TKVXCommMsg ExtractMsg();

 private:
  void Reserve(int ACount);

  size_t FPosition = 0;
  bool FDone = false;
  size_t FLength = 0;  // the buffer's logical length; FBuffer holds the FPosition bytes written
  TKVXBytes FBuffer;
};

}  // namespace kvx
