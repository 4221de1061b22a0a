/*
 * Keeps a byte string and a cursor. Reads copy from the cursor, and writes overwrite and extend
 * the string. Seek and SetSize keep the cursor within 0..Size, so a read never starts past the
 * end.
 */
#include "foundation/containers/AnsiStringStream.h"

#include <algorithm>
#include <cstring>

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {

// A negative Count reads nothing. With size 10, position 7 and Count 5, this copies 3 bytes and
// leaves the position at 10.
int32_t TAnsiStringStream::Read(void* Buffer, int32_t Count) {
  const int64_t available = Size() - FPosition;
  const int32_t n = int32_t(std::clamp<int64_t>(Count, 0, std::max<int64_t>(available, 0)));
  if (n > 0) std::memcpy(Buffer, FDataString.data() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int32_t TAnsiStringStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  const size_t end = size_t(FPosition) + size_t(Count);
  if (end > FDataString.size()) FDataString.resize(end);
  std::memcpy(FDataString.data() + FPosition, Buffer, size_t(Count));
  FPosition = int32_t(end);
  return Count;
}

// Example: with size 10, soEnd and Offset 3 gives 7. A negative Offset would pass the end and
// clamps to 10.
int64_t TAnsiStringStream::Seek(int64_t Offset, TKVXSeekOrigin Origin) {
  int64_t p = Offset;
  if (Origin == TKVXSeekOrigin::soCurrent) p = FPosition + Offset;
  if (Origin == TKVXSeekOrigin::soEnd) p = Size() - Offset;
  FPosition = int32_t(std::clamp<int64_t>(p, 0, Size()));
  return FPosition;
}

std::string TAnsiStringStream::ReadString(int32_t Count) {
  std::string s(size_t(std::max<int32_t>(Count, 0)), '\0');
  s.resize(size_t(Read(s.data(), int32_t(s.size()))));
  return s;
}

void TAnsiStringStream::WriteString(std::string_view AString) {
  Write(AString.data(), int32_t(AString.size()));
}

void TAnsiStringStream::SetSize(int64_t NewSize) {
  FDataString.resize(size_t(std::max<int64_t>(NewSize, 0)));
  if (FPosition > Size()) FPosition = int32_t(Size());
}

// The check runs before any copy, so a short stream raises with the position unchanged.
void TAnsiStringStream::ReadBuffer(void* Buffer, int32_t Count) {
  if (Count < 0 || Size() - FPosition < Count) throw EKVXStreamReadError(SReadError);
  Read(Buffer, Count);
}

}  // namespace kvx
