#pragma once
// The byte stream in which a serialized request travels to the transport. One thread at a time.

#include <cstdint>
#include <string_view>

#include "foundation/containers/AnsiStringStream.h"
#include "foundation/containers/KVXBytes.h"

namespace kvx {

class TKVXRequestStream {
 public:
  virtual ~TKVXRequestStream() = default;
  // Copies up to ACount bytes from the position and advances; the number copied.
  virtual int64_t Read(void* ABuffer, int64_t ACount) = 0;
  // Writes at the position (growing the content when needed) and advances; the number written.
  virtual int64_t Write(const void* ABuffer, int64_t ACount) = 0;
  // The new position, clamped to 0..size.
  virtual int64_t Seek(int64_t AOffset, TKVXSeekOrigin AOrigin) = 0;
  virtual int64_t GetSize() = 0;
  virtual int64_t GetPosition() = 0;
};

// A request held in memory; its bytes are zeroed when it is destroyed.
class TKVXMemoryRequestStream : public TKVXRequestStream {
 public:
  TKVXMemoryRequestStream() = default;
  explicit TKVXMemoryRequestStream(std::string_view AContent);
  ~TKVXMemoryRequestStream() override;
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TKVXSeekOrigin AOrigin) override;
  int64_t GetSize() override { return int64_t(FBytes.size()); }
  int64_t GetPosition() override { return FPosition; }
  std::string_view Content() const {
    return {reinterpret_cast<const char*>(FBytes.data()), FBytes.size()};
  }

 private:
  TKVXBytes FBytes;
  int64_t FPosition = 0;
};

}  // namespace kvx
