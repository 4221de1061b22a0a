#pragma once
// Writes go straight to the descriptors, one line per call, without buffering. Any thread.

#include <mutex>

#include "foundation/os/KVXOutputWriter.h"

namespace kvx {

class TKVXStandardOutputWriter : public TKVXInterfacedObject, public virtual IKVXOutputWriter {
 public:
  TKVXStandardOutputWriter(int AStandardOutput, int AErrorOutput);
  void Write(const std::string& AValue, bool ANewLine) override;
  void WriteError(const std::string& AValue, bool ANewLine) override;

 private:
  void WriteTo(int AHandle, const std::string& AValue, bool ANewLine);

  const int FStandardOutput;
  const int FErrorOutput;
  std::mutex FLock;  // one line at a time, so lines of two threads do not interleave
};

}  // namespace kvx
