// The aggregate line of /proc/stat on arbitrary text. A line it accepts counts idle time within
// the total, and only the first line of the text is read.
#include <cstdlib>
#include <string_view>

#include "comm/qos/KVXCPUUsage.h"

using namespace kvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto times = ParseProcStatCPULine(text);
  if (times && times->Idle > times->Total) abort();
  const auto firstLine = ParseProcStatCPULine(text.substr(0, text.find('\n')));
  if (firstLine.has_value() != times.has_value() ||
      (times && (times->Total != firstLine->Total || times->Idle != firstLine->Idle)))
    abort();
  return 0;
}
