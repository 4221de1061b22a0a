/*
 * Decodes an HTTP body's Content-Encoding piece by piece with zlib and writes the output straight
 * into a body sink. The constructor picks identity, gzip or deflate; Feed is called for each
 * received piece and Finish once at the end. For deflate, the first two bytes decide between a
 * zlib-wrapped and a raw stream before any inflating.
 */
#include "comm/http/KVXHttpContentCoding.h"

#include <zlib.h>

#include <fmt/format.h>

#include "comm/http/KVXHttpBodySink.h"
#include "comm/http/KVXIdExceptions.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {

struct TKVXContentDecoder::TInflater {
  z_stream Stream{};
  bool Deflate = false;  // "deflate": zlib header expected, raw data accepted
  bool Started = false;  // some input was taken
  bool Ended = false;
  std::string Consumed;  // the first bytes, kept to restart as raw deflate

  explicit TInflater(bool ADeflate) : Deflate(ADeflate) {
    // Window bits 15: zlib wrapper; 15 + 16: gzip wrapper.
    if (inflateInit2(&Stream, ADeflate ? 15 : 15 + 16) != Z_OK)
      throw EIdException("Content decoding: zlib initialisation failed");
  }
  ~TInflater() { inflateEnd(&Stream); }

  // Drops the current stream and starts a new one; negative window bits select raw deflate with no
  // header.
  void Restart(int AWindowBits) {
    inflateEnd(&Stream);
    Stream = z_stream{};
    if (inflateInit2(&Stream, AWindowBits) != Z_OK)
      throw EIdException("Content decoding: zlib initialisation failed");
  }

  void Inflate(std::string_view AData, TKVXHttpBodySink& AOut) {
    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
    Stream.avail_in = uInt(AData.size());
    char buffer[16384];
    while (Stream.avail_in > 0 && !Ended) {
      Stream.next_out = reinterpret_cast<Bytef*>(buffer);
      Stream.avail_out = sizeof buffer;
      const int rc = inflate(&Stream, Z_NO_FLUSH);
      // Output is appended after every inflate call, so the sink's bound is checked while
      // inflating, not only at the end.
      AOut.Append(std::string_view(buffer, sizeof buffer - Stream.avail_out));
      if (rc == Z_STREAM_END) {
        // Any bytes after the end of the stream are ignored.
        Ended = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        throw EIdException(fmt::format("Content decoding failed: zlib error {} after {} bytes", rc,
                                       Stream.total_in));
      } else if (rc == Z_BUF_ERROR && Stream.avail_out != 0) {
        break;
      }
    }
  }
};

TKVXContentDecoder::TKVXContentDecoder(std::string_view AContentEncoding) {
  std::string coding(AContentEncoding);
  while (!coding.empty() && coding.back() == ' ') coding.pop_back();
  while (!coding.empty() && coding.front() == ' ') coding.erase(0, 1);
  // Surrounding spaces are trimmed and names compared case-insensitively; an empty value means
  // identity.
  if (coding.empty() || SameTextAscii(coding, "identity")) return;
  if (SameTextAscii(coding, "gzip") || SameTextAscii(coding, "x-gzip"))
    FInflater = std::make_unique<TInflater>(false);
  else if (SameTextAscii(coding, "deflate"))
    FInflater = std::make_unique<TInflater>(true);
  else
    throw EIdException(fmt::format("Unsupported content encoding ({} characters)", coding.size()));
}

TKVXContentDecoder::~TKVXContentDecoder() = default;

void TKVXContentDecoder::Feed(std::string_view AData, TKVXHttpBodySink& AOut) {
  if (!FInflater) {
    AOut.Append(AData);
    return;
  }
  TInflater& z = *FInflater;
  if (z.Ended || AData.empty()) return;
  if (z.Deflate && !z.Started) {
    // A zlib stream starts with CMF/FLG whose 16-bit value is a multiple of 31; else raw deflate.
    z.Consumed.append(AData);
    // Waits for a second byte; Finish reports a body that ends here as truncated.
    if (z.Consumed.size() < 2) return;
    const unsigned cmf = uint8_t(z.Consumed[0]), flg = uint8_t(z.Consumed[1]);
    // Example: bytes 0x78 0x9C give method 8 and 30876 = 31 × 996, so zlib is kept; any other
    // start switches to raw deflate.
    if ((cmf & 0x0F) != 8 || (cmf * 256 + flg) % 31 != 0) z.Restart(-15);
    z.Started = true;
    const std::string first = std::move(z.Consumed);
    z.Inflate(first, AOut);
    return;
  }
  z.Started = true;
  z.Inflate(AData, AOut);
}

void TKVXContentDecoder::Finish() {
  // A decoder that never received a byte does not count as truncated, so an empty compressed body
  // passes.
  if (FInflater && (FInflater->Started || !FInflater->Consumed.empty()) && !FInflater->Ended)
    throw EIdException(fmt::format("Content decoding: stream truncated after {} bytes",
                                   FInflater->Stream.total_in));
}

}  // namespace kvx
