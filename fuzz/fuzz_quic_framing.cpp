// The QUIC channel decoders fed what a hostile peer may send. Oracles: a stream decodes the same
// however its bytes are cut; what it accepts, framed again, is exactly the input it consumed; a
// unidirectional message and a datagram header read back as written.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KVXQuicFraming.h"

using namespace kvx::quic;

namespace {

constexpr size_t KMax = 4096;  // small, so that the limit is reached

struct TLog : IQuicMessageSink {
  bool Refuse = false;
  std::string Seen;  // the accepted bytes framed again
  bool OnChannelHeader(int64_t AChannelId, uint8_t APriority) override {
    uint8_t header[KChannelHeaderSize];
    PutChannelHeader(header, AChannelId, APriority);
    Seen.append(reinterpret_cast<char*>(header), sizeof header);
    return !Refuse;
  }
  void OnMessage(const uint8_t* AData, size_t ALength) override {
    if (ALength > KMax) abort();
    uint8_t length[KLengthSize];
    PutU32(length, uint32_t(ALength));
    Seen.append(reinterpret_cast<char*>(length), sizeof length);
    Seen.append(reinterpret_cast<const char*>(AData), ALength);
  }
};

// Feeds AData in pieces whose sizes come from ASeed; returns the first fault (or Finish's).
EDecode Stream(const uint8_t* AData, size_t ASize, bool AHeader, bool ARefuse, uint8_t ASeed,
               TLog& ALog) {
  TQuicStreamDecoder decoder(AHeader, KMax);
  ALog.Refuse = ARefuse;
  size_t at = 0;
  unsigned step = ASeed;
  while (at < ASize) {
    step = step * 37 + 11;
    size_t piece = ASeed == 0 ? ASize : 1 + step % 97;
    piece = std::min(piece, ASize - at);
    EDecode result = decoder.Feed(AData + at, piece, ALog);
    if (decoder.Gathered() > KMax) abort();
    if (result != EDecode::Ok) return result;
    at += piece;
  }
  return decoder.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const uint8_t seed = data[1];
  data += 2;
  size -= 2;

  const bool header = mode & 1;
  const bool refuse = mode & 2;
  TLog whole, cut;
  EDecode first = Stream(data, size, header, refuse, 0, whole);
  EDecode second = Stream(data, size, header, refuse, seed | 1, cut);
  if (first != second || whole.Seen != cut.Seen) abort();
  // Everything accepted is a prefix of the input, byte for byte.
  if (whole.Seen.size() > size || memcmp(whole.Seen.data(), data, whole.Seen.size()) != 0) abort();
  if (first == EDecode::Ok && whole.Seen.size() != size) abort();

  TQuicUniStreamDecoder uni(KMax);
  size_t at = 0;
  EDecode result = EDecode::Ok;
  while (at < size && result == EDecode::Ok) {
    size_t piece = std::min<size_t>(1 + (seed + at) % 61, size - at);
    result = uni.Feed(data + at, piece);
    at += piece;
  }
  if (result == EDecode::Ok) {
    TUnreliableHeader found;
    std::vector<uint8_t> message;
    if (uni.Finish(found, message) == EDecode::Ok) {
      uint8_t written[KUnreliableHeaderSize];
      PutUnreliableHeader(written, found);
      if (memcmp(written, data, sizeof written) != 0) abort();
      if (message.size() != size - KUnreliableHeaderSize ||
          memcmp(message.data(), data + KUnreliableHeaderSize, message.size()) != 0) {
        abort();
      }
    }
  }

  if (auto parsed = ParseUnreliableHeader(data, size)) {
    uint8_t written[KUnreliableHeaderSize];
    PutUnreliableHeader(written, *parsed);
    if (memcmp(written, data, sizeof written) != 0) abort();
  }
  return 0;
}
