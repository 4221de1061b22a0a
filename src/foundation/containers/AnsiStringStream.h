#pragma once
// A stream over a byte string. No lock: one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

enum class TKVXSeekOrigin { soBeginning, soCurrent, soEnd };

class TAnsiStringStream {
 public:
  explicit TAnsiStringStream(std::string AString = {}) : FDataString(std::move(AString)) {}

  // Copies up to Count bytes from the position and advances; the number copied.
  int32_t Read(void* Buffer, int32_t Count);
  // Writes all Count bytes at the position (overwriting, growing the content when needed) and
  // advances; returns Count.
  int32_t Write(const void* Buffer, int32_t Count);
  // From the end, Offset counts backwards; the result is clamped to 0..Size.
  int64_t Seek(int64_t Offset, TKVXSeekOrigin Origin);
  std::string ReadString(int32_t Count);
  void WriteString(std::string_view AString);
  // A position beyond the new size moves to it.
  void SetSize(int64_t NewSize);

  // Reads exactly Count bytes or raises EKVXStreamReadError "Stream read error".
  void ReadBuffer(void* Buffer, int32_t Count);

  int64_t Position() const { return FPosition; }
  int64_t Size() const { return int64_t(FDataString.size()); }
  const std::string& DataString() const { return FDataString; }

 private:
  std::string FDataString;
  int32_t FPosition = 0;
};

}  // namespace kvx
