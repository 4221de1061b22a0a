#pragma once
// One comm message's bytes, and the records that read and build them.
// Values without shared state; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/containers/KVXBytes.h"

namespace kvx {

// A message owns its bytes, or views bytes that their owner keeps alive (the payload of a
// received packet views the packet). Copying always yields a message that owns its bytes, so a
// copy may outlive the original's owner; moving keeps the kind.
class TKVXCommMsg {
 public:
  TKVXCommMsg() = default;
  // Takes the array (move it in to avoid a copy).
  explicit TKVXCommMsg(TKVXBytes AData) : FOwned(std::move(AData)) { Track(); }
  // Copies the 8-bit text.
  explicit TKVXCommMsg(std::string_view AData) : FOwned(AData.begin(), AData.end()) { Track(); }
  // A view: ABytes must outlive the message and every message moved from it.
  static TKVXCommMsg View(std::span<const uint8_t> ABytes);

  TKVXCommMsg(const TKVXCommMsg& AOther) : FOwned(AOther.Bytes().begin(), AOther.Bytes().end()) {
    Track();
  }
  TKVXCommMsg(TKVXCommMsg&& AOther) noexcept;
  TKVXCommMsg& operator=(const TKVXCommMsg& AOther);
  TKVXCommMsg& operator=(TKVXCommMsg&& AOther) noexcept;
  ~TKVXCommMsg() = default;

  int Length() const { return static_cast<int>(FLength); }
  bool IsView() const { return FIsView; }
  std::span<const uint8_t> Bytes() const { return {FData, FLength}; }
  // Writable bytes of a message that owns them (assertion "v" for a view).
  std::span<uint8_t> MutableBytes();
  std::string AsString() const { return AsString(Bytes()); }
  static std::string AsString(std::span<const uint8_t> ABuffer) {
    return std::string(ABuffer.begin(), ABuffer.end());
  }
  // Two upper-case hexadecimal digits per byte, no separator.
  std::string AsHexString() const { return AsHexString(Bytes()); }
  static std::string AsHexString(std::span<const uint8_t> ABuffer);
  // A copy of the bytes.
  TKVXBytes AsBytes() const { return TKVXBytes(FData, FData + FLength); }
  // Takes the array in place of the current bytes.
  void Assign(TKVXBytes&& AData) {
    FOwned = std::move(AData);
    FIsView = false;
    Track();
  }
  // The bytes, moved out when owned (the message is empty afterwards).
  TKVXBytes ExtractBytes() &&;
  // Copies ACount bytes from APosition; raises EKVXException "not enough data" when fewer remain.
  void CopyTo(uint8_t* ADest, int APosition, int ACount) const;

  friend bool operator==(const TKVXCommMsg& a, const TKVXCommMsg& b);

 private:
  void Track() {
    FData = FOwned.data();
    FLength = FOwned.size();
  }

  TKVXBytes FOwned;  // empty for a view
  const uint8_t* FData = nullptr;
  size_t FLength = 0;
  bool FIsView = false;
};

// "len=N" and the hex of at most the first 16 bytes ("..." when there are more): what an error
// text or a log line may tell of received bytes, which can carry secrets.
std::string CommBytesDigest(std::span<const uint8_t> ABytes);

// Reads a message front to back. It views the bytes: they must outlive the reader.
class TKVXCommMsgReader {
 public:
  explicit TKVXCommMsgReader(std::span<const uint8_t> AMsg) : FMsg(AMsg) {}
  explicit TKVXCommMsgReader(const TKVXCommMsg& AMsg) : FMsg(AMsg.Bytes()) {}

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

// Builds a message by appending into one buffer reserved at the initial length, which should be
// exact: ExtractMsg checks it.
class TKVXCommMsgBuilder {
 public:
  explicit TKVXCommMsgBuilder(int AInitialLength);

  void AddToMsg(const uint8_t* AData, int ACount);
  void AddToMsg(std::string_view AData);
  void AddToMsg(const TKVXCommMsg& AMsg);
  // Returns the message and marks the builder done.
  TKVXCommMsg ExtractMsg();
  // The same, as the bare array.
  TKVXBytes ExtractBytes();

 private:
  void Append(const uint8_t* AData, size_t ACount);

  bool FDone = false;
  size_t FLength = 0;  // the expected length; FBuffer holds the bytes written so far
  TKVXBytes FBuffer;
};

}  // namespace kvx
