// The tunnel's chunk receiver fed an arbitrary stream, read in slices of 1..8 bytes (the first
// byte) with a time-out whenever the slice plan says so, so chunks are cut at every point. The
// messages it returns must be those of a plain reading of the chunk format (a header of 0 ends
// a connection without ending the message), and each must go through the sender and back.
#include <cstdlib>
#include <span>
#include <vector>

#include "comm/http/KVXIdExceptions.h"
#include "comm/network/tunnel/KVXCommunicatorBase.h"

using namespace kvx;

namespace {

class TSliceStream : public IKVXChunkStream {
 public:
  TSliceStream(std::span<const uint8_t> AData, uint8_t APlan) : FData(AData), FPlan(APlan) {}
  void WriteChunk(std::span<const uint8_t> AHeader, std::span<const uint8_t> APayload) override {
    Written.insert(Written.end(), AHeader.begin(), AHeader.end());
    Written.insert(Written.end(), APayload.begin(), APayload.end());
  }
  size_t ReadSome(uint8_t* ABuffer, size_t ASize) override {
    if (FPos >= FData.size()) throw EIdConnClosedGracefully();
    if (++FReads % 5 == (FPlan >> 4) % 5 && FPlan & 0x8) throw EIdReadTimeout();
    const size_t n = std::min({ASize, FData.size() - FPos, size_t(FPlan & 7) + 1});
    std::copy_n(FData.data() + FPos, n, ABuffer);
    FPos += n;
    return n;
  }
  void SetReadTimeout(int) override {}
  std::vector<uint8_t> Written;

 private:
  std::span<const uint8_t> FData;
  uint8_t FPlan;
  size_t FPos = 0;
  unsigned FReads = 0;
};

std::vector<TKVXBytes> Reference(std::span<const uint8_t> AData) {
  std::vector<TKVXBytes> out;
  TKVXBytes current;
  size_t pos = 0;
  while (pos + 2 <= AData.size()) {
    const unsigned header = unsigned(AData[pos]) << 8 | AData[pos + 1];
    const size_t length = header & 0x7FFF;
    if (length == 0) {
      pos += 2;
      continue;
    }
    if (pos + 2 + length > AData.size()) break;
    current.insert(current.end(), AData.begin() + pos + 2, AData.begin() + pos + 2 + length);
    pos += 2 + length;
    if (!(header & 0x8000)) out.push_back(std::move(current)), current.clear();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 1) return 0;
  const std::span<const uint8_t> stream(AData + 1, ASize - 1);
  TSliceStream input(stream, AData[0]);
  TKVXTCPMessageReceiver receiver(&input);
  std::vector<TKVXBytes> got;
  for (;;) {
    try {
      TKVXBytes msg = receiver.ReceiveMessage();
      if (!msg.empty()) got.push_back(std::move(msg));
    } catch (const EIdReadTimeout&) {
      continue;
    } catch (const EIdConnClosedGracefully&) {
      break;
    } catch (const EKVXTCPMsgTooLong&) {
      return 0;  // past 16 MiB: the connection is dropped
    }
  }
  if (got != Reference(stream)) abort();

  for (const TKVXBytes& msg : got) {
    TSliceStream wire({}, 0);
    TKVXTCPMessageSender sender(&wire);
    if (sender.SendMessage(msg) != int32_t(msg.size())) abort();
    TSliceStream back(wire.Written, 7);
    TKVXTCPMessageReceiver again(&back);
    TKVXBytes echoed;
    while (echoed.empty()) echoed = again.ReceiveMessage();
    if (echoed != msg) abort();
  }
  return 0;
}
