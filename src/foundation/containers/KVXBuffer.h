#pragma once
// Buffers that reference pieces of byte arrays until one copy builds the final message.
// One thread at a time per buffer.

#include <cstdint>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXBuffer : public virtual IKVXInterface {
 public:
  // Writes the buffer into ABytes at AIndex, growing ABytes when it is shorter (never shrinking).
  virtual void CopyTo(TKVXBytes& ABytes, int32_t AIndex) = 0;
  virtual int32_t GetLength() = 0;
};

class IKVXCompositeBuffer : public virtual IKVXBuffer {
 public:
  // The part is held, not copied.
  virtual void Append(const TKVXPtr<IKVXBuffer>& ABuffer) = 0;
  virtual void Flush() = 0;
};

class IKVXBufferFactory : public virtual IKVXInterface {
 public:
  // A view of ABytes[ABegPos, AEndPos); a negative AEndPos means up to the end of the array,
  // settled the first time the length is asked for.
  virtual TKVXPtr<IKVXBuffer> CreateBufferFromTKVXBytes(const TKVXSharedBytes& ABytes,
                                                        int32_t ABegPos, int32_t AEndPos) = 0;
  virtual TKVXPtr<IKVXCompositeBuffer> CreateCompositeBuffer() = 0;
};

TKVXPtr<IKVXBufferFactory> NewBufferFactory();

}  // namespace kvx
