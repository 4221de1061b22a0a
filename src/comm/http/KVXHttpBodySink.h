#pragma once
// The one bound on HTTP response bodies: a sink that takes a body's bytes as they arrive (or as
// they are decoded) and refuses them past the maximum its caller set, so memory follows the
// caller's limit, never what the peer announces. Every HTTP exchange of the library reads its
// bodies through one. Used by one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

class TKVXHttpBodySink {
 public:
  // Appends to AOut (after what it holds) at most AMaximum bytes in all.
  TKVXHttpBodySink(std::string& AOut, uint64_t AMaximum);

  // A body announced as ALength bytes that cannot fit: EIdHTTPBodyTooLarge before any read.
  void CheckAnnounced(uint64_t ALength) const;
  // EIdHTTPBodyTooLarge when AData takes the body past the maximum (nothing of it is kept).
  void Append(std::string_view AData);
  // Bytes the body may still take.
  uint64_t Room() const { return FMaximum - Taken(); }
  uint64_t Maximum() const { return FMaximum; }
  std::string& Out() { return FOut; }

 private:
  uint64_t Taken() const { return FOut.size() - FStart; }

  std::string& FOut;
  const size_t FStart;
  const uint64_t FMaximum;
};

}  // namespace kvx
