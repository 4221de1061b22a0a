// The fragment reassembler fed an arbitrary stream of session operations and fragments, and a
// split-then-reassemble round trip of the input as a message.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "comm/message/KVXMsgCatImpl.h"
#include "comm/message/KVXMsgSplitter.h"

using namespace kvx;

namespace {

void RoundTrip(std::span<const uint8_t> AIn) {
  if (AIn.size() < 2) return;
  TKVXMsgSplitter splitter;
  splitter.SetMaxMsgSize(1 + AIn[0] % 64);
  const TKVXBytes msg(AIn.begin() + 1, AIn.end());
  const uint8_t first = msg[0];
  const bool single = msg.size() <= size_t(splitter.GetMaxMsgSize());
  // Callers never hand the splitter such messages (see KVXMsgSplitter.h).
  if (single && (first == 'x' || first == 'X' || first == 'y' || first == 'Y')) return;
  const auto cat = MakeKVX<TKVXMsgCat>(NewLockable());
  cat->AddSession(1);
  TKVXBytes last;
  for (const TKVXMsgFragment f : splitter.Split(msg)) {
    const TKVXBytes p = f.ToBytes();
    if (p.empty() || p.size() > size_t(splitter.GetMaxMsgSize()) + (single ? 0 : 1)) abort();
    last = cat->HandlePacket(p, 1);
  }
  if (last != msg) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Operations: byte op, byte session; op % 4 == 0 adds, 1 removes, else a fragment of
  // (next byte) bytes follows.
  // A small bound, so the fuzzer reaches the oversized-message path.
  const auto cat = MakeKVX<TKVXMsgCat>(NewLockable(), 600);
  size_t i = 0;
  while (i + 2 <= size) {
    const uint8_t op = data[i];
    const int32_t session = 1 + data[i + 1] % 4;
    i += 2;
    if (op % 4 == 0) {
      cat->AddSession(session);
    } else if (op % 4 == 1) {
      cat->RemoveSession(session);
    } else {
      const size_t len = i < size ? std::min<size_t>(data[i], size - i - 1) : 0;
      if (i < size) ++i;
      TKVXBytes fragment(data + i, data + i + len);
      i += len;
      const TKVXBytes out = cat->HandleMsg(fragment, session);
      if (!fragment.empty() && out.size() > std::max<size_t>(size, 600)) abort();
    }
  }
  RoundTrip(std::span<const uint8_t>(data, size));
  return 0;
}
