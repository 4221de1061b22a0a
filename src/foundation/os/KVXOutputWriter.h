#pragma once
// Lines to standard output and standard error ("outputWriter"). Any thread.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXOutputWriter : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A7C9E1B3-5D7F-4A1C-8E3A-6C8E0A2C4E06}");
  // Writes AValue, then CR LF when ANewLine; a failure is logged, never raised.
  virtual void Write(const std::string& AValue, bool ANewLine) = 0;
  virtual void WriteError(const std::string& AValue, bool ANewLine) = 0;
};

// -1 for an output that is not available: its writes do nothing.
TKVXPtr<IKVXOutputWriter> NewStandardOutputWriter(int AStandardOutput = 1, int AErrorOutput = 2);

}  // namespace kvx
