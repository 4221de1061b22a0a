/*
 * Builds messages without intermediate copies. Views name a range of a shared byte array, and a
 * composite chains views or other composites. One CopyTo at the end writes each part at its
 * running offset into a destination that is sized once.
 */
#include "foundation/containers/KVXBufferImpl.h"

#include <cstring>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

// A null array becomes an empty one, so FBytes is never null.
TKVXBufferKVXBytes::TKVXBufferKVXBytes(TKVXSharedBytes ABytes, int32_t ABegPos, int32_t AEndPos)
    : FBytes(ABytes ? std::move(ABytes) : MakeSharedBytes({})),
      FBegPos(ABegPos),
      FEndPos(AEndPos) {}

// A negative end is fixed at the array's size on the first call and kept. For example, a 10-byte
// array with begin 2 gives length 8, even if the array grows later.
int32_t TKVXBufferKVXBytes::GetLength() {
  if (FEndPos < 0) FEndPos = int32_t(FBytes->size());
  KVX_ASSERT(FEndPos >= FBegPos, "Buffer diffPos");
  return FEndPos - FBegPos;
}

void TKVXBufferKVXBytes::CopyTo(TKVXBytes& ABytes, int32_t AIndex) {
  KVX_ASSERT(AIndex >= 0, "Buffer Index");
  const int32_t length = GetLength();
  const size_t needed = size_t(AIndex) + size_t(length);
  if (ABytes.size() < needed) ABytes.resize(needed);
  const auto sourceSize = int64_t(FBytes->size());
  KVX_ASSERT(FBegPos >= 0 && FBegPos <= sourceSize, "Buffer begPos");
  KVX_ASSERT(FEndPos >= 0 && FEndPos <= sourceSize, "Buffer endPos");
  if (length > 0) std::memcpy(ABytes.data() + AIndex, FBytes->data() + FBegPos, size_t(length));
}

int32_t TKVXCompositeBuffer::GetLength() {
  int64_t total = 0;
  for (const auto& b : FBuffers) total += b->GetLength();
  KVX_ASSERT(total <= INT32_MAX, "CompositeBuffer Length");
  return int32_t(total);
}

// Parts of lengths 3 and 5 copied at index 2 need 10 bytes and land at 2 and 5. Because the
// destination is already that long, the parts' own CopyTo never resizes it.
void TKVXCompositeBuffer::CopyTo(TKVXBytes& ABytes, int32_t AIndex) {
  KVX_ASSERT(AIndex >= 0, "CompositeBuffer Index");
  const size_t needed = size_t(AIndex) + size_t(GetLength());
  if (ABytes.size() < needed) ABytes.resize(needed);  // grown once to the final size
  int64_t at = AIndex;
  for (const auto& b : FBuffers) {
    b->CopyTo(ABytes, int32_t(at));
    at += b->GetLength();
  }
}

void TKVXCompositeBuffer::Append(const TKVXPtr<IKVXBuffer>& ABuffer) {
  FBuffers.push_back(ABuffer);
}

void TKVXCompositeBuffer::Flush() { FBuffers.clear(); }

TKVXPtr<IKVXBuffer> TKVXBufferFactory::CreateBufferFromTKVXBytes(const TKVXSharedBytes& ABytes,
                                                                 int32_t ABegPos, int32_t AEndPos) {
  return MakeKVX<TKVXBufferKVXBytes>(ABytes, ABegPos, AEndPos);
}

TKVXPtr<IKVXCompositeBuffer> TKVXBufferFactory::CreateCompositeBuffer() {
  return MakeKVX<TKVXCompositeBuffer>();
}

TKVXPtr<IKVXBufferFactory> NewBufferFactory() { return MakeKVX<TKVXBufferFactory>(); }

}  // namespace kvx
