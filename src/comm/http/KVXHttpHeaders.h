#pragma once
// HTTP header fields in arrival order, names compared ignoring ASCII case, and the request and
// response records of the HTTP client. One thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx {

class TKVXHttpHeaders {
 public:
  using TField = std::pair<std::string, std::string>;

  // The first value of AName, empty when absent.
  std::string Values(std::string_view AName) const;
  // Every value of AName, in order (several challenges, for example).
  std::vector<std::string> AllValues(std::string_view AName) const;
  bool Has(std::string_view AName) const;
  // Replaces every field of AName by one; an empty value removes them (the field is not sent).
  void Set(std::string_view AName, std::string_view AValue);
  void Add(std::string_view AName, std::string_view AValue);
  void Remove(std::string_view AName);
  void Clear() { FFields.clear(); }
  const std::vector<TField>& Fields() const { return FFields; }
  // "Name: value" lines joined by CR LF.
  std::string Text() const;

 private:
  std::vector<TField> FFields;
};

struct TKVXHttpResponse {
  int ResponseCode = 0;
  std::string ResponseText;  // the status line, "HTTP/1.1 200 OK"
  std::string Version;       // "1.0" or "1.1"
  TKVXHttpHeaders RawHeaders;
  bool KeepAlive = false;
  int64_t ContentLength = -1;  // -1 when not announced
  std::string Location() const { return RawHeaders.Values("Location"); }
  void Clear() { *this = TKVXHttpResponse(); }
};

}  // namespace kvx
