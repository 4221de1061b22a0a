// The TCP layer's frame reader fed an arbitrary byte stream, as its reading thread reads one.
// Oracle: every frame it accepts serializes back to exactly the bytes it consumed, and it stops
// only at the end of the stream or at a header whose size it must refuse.
#include <cstdlib>
#include <cstring>

#include "comm/network/tcp/KVXTCPMsg.h"

using namespace kvx;

namespace {

struct TEndOfStream {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto readExact = [&](uint8_t* ADest, size_t ACount) {
    if (size - at < ACount) throw TEndOfStream{};
    std::memcpy(ADest, data + at, ACount);
    at += ACount;
  };
  for (;;) {
    const size_t start = at;
    try {
      const TTCPMsg msg = TTCPMsg::Deserialize(readExact);
      const TKVXBytes again = msg.Serialize();
      if (again.size() != at - start || std::memcmp(again.data(), data + start, again.size()) != 0)
        abort();
      if (msg.FData.size() > size_t(TCPMsgLayout::CMaxPayloadSize)) abort();
    } catch (const TEndOfStream&) {
      return 0;
    } catch (const ETCPMsgError&) {
      // Only a data or hello header whose size is out of range is refused.
      const uint8_t type = data[start];
      int32_t size;
      std::memcpy(&size, data + start + 1, 4);
      if ((type != 'D' && type != 'H') || (size >= 0 && size <= TCPMsgLayout::CMaxPayloadSize))
        abort();
      return 0;
    }
  }
}
