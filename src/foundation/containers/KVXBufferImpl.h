/*
 * Declares the view, the composite and the factory that creates both; each is reference-counted
 * and used through its interface.
 */
#pragma once
// The view and composite buffers.

#include <vector>

#include "foundation/containers/KVXBuffer.h"

namespace kvx {

class TKVXBufferKVXBytes : public TKVXInterfacedObject, public virtual IKVXBuffer {
 public:
  // The bounds are checked only later, by GetLength and CopyTo.
  TKVXBufferKVXBytes(TKVXSharedBytes ABytes, int32_t ABegPos, int32_t AEndPos);
  void CopyTo(TKVXBytes& ABytes, int32_t AIndex) override;
  int32_t GetLength() override;

 private:
  TKVXSharedBytes FBytes;
  int32_t FBegPos;
  // Negative until the first GetLength replaces it with the array's size.
  int32_t FEndPos;
};

class TKVXCompositeBuffer : public TKVXInterfacedObject, public virtual IKVXCompositeBuffer {
 public:
  void CopyTo(TKVXBytes& ABytes, int32_t AIndex) override;
  int32_t GetLength() override;
  void Append(const TKVXPtr<IKVXBuffer>& ABuffer) override;
  void Flush() override;

 private:
  // Parts in output order; Flush empties it, which makes the length 0.
  std::vector<TKVXPtr<IKVXBuffer>> FBuffers;
};

class TKVXBufferFactory : public TKVXInterfacedObject, public virtual IKVXBufferFactory {
 public:
  TKVXPtr<IKVXBuffer> CreateBufferFromTKVXBytes(const TKVXSharedBytes& ABytes, int32_t ABegPos,
                                                int32_t AEndPos) override;
  TKVXPtr<IKVXCompositeBuffer> CreateCompositeBuffer() override;
};

}  // namespace kvx
