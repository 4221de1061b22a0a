#pragma once
// Decoding of HTTP content codings: "gzip", "deflate" (zlib-wrapped, or raw as some servers send
// it) and identity, fed in pieces as the body arrives. Used by one thread at a time.

#include <memory>
#include <string>
#include <string_view>

namespace kvx {

class TKVXContentDecoder {
 public:
  // AContentEncoding is the response's Content-Encoding value; unknown codings raise EIdException.
  explicit TKVXContentDecoder(std::string_view AContentEncoding);
  ~TKVXContentDecoder();
  TKVXContentDecoder(const TKVXContentDecoder&) = delete;
  TKVXContentDecoder& operator=(const TKVXContentDecoder&) = delete;

  // Appends the decoded bytes of AData to AOut; corrupt data raises EIdException.
  void Feed(std::string_view AData, std::string& AOut);
  // At the end of the body: a truncated stream raises EIdException.
  void Finish();
  bool IsIdentity() const { return !FInflater; }

 private:
  struct TInflater;
  std::unique_ptr<TInflater> FInflater;
};

}  // namespace kvx
