#pragma once
// Decoding of HTTP content codings: "gzip", "deflate" (zlib-wrapped, or raw as some servers send
// it) and identity, fed in pieces as the body arrives; the decoded bytes go to a body sink, whose
// bound holds while inflating (a small body that inflates past it fails there). Used by one
// thread at a time.

#include <memory>
#include <string>
#include <string_view>

namespace kvx {

class TKVXHttpBodySink;

class TKVXContentDecoder {
 public:
  // AContentEncoding is the response's Content-Encoding value; unknown codings raise EIdException.
  explicit TKVXContentDecoder(std::string_view AContentEncoding);
  ~TKVXContentDecoder();
  TKVXContentDecoder(const TKVXContentDecoder&) = delete;
  TKVXContentDecoder& operator=(const TKVXContentDecoder&) = delete;

  // Appends the decoded bytes of AData to AOut; corrupt data raises EIdException, a body past
  // the sink's bound EIdHTTPBodyTooLarge.
  void Feed(std::string_view AData, TKVXHttpBodySink& AOut);
  // At the end of the body: a truncated stream raises EIdException.
  void Finish();
  bool IsIdentity() const { return !FInflater; }

 private:
  struct TInflater;
  std::unique_ptr<TInflater> FInflater;
};

}  // namespace kvx
