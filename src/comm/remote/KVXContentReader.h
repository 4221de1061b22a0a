#pragma once
// Reads the content of a value that travelled by content: 32-bit little-endian integers, bytes
// and UTF-8 strings after their 32-bit byte length. The content comes from the server and is
// treated as hostile: a read past the end, a negative length or a count that the rest cannot
// hold raises EKVXStreamReadError naming the kind, the reason and the offset, with the content's
// length and first 16 bytes in hex (never as text). A value of its own; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/remote/KVXRemoteWire.h"

namespace kvx {

class TKVXContentReader {
 public:
  // AContent must outlive the reader.
  TKVXContentReader(std::string_view AKind, std::string_view AContent);

  int32_t Int32();
  uint8_t Byte();
  std::string Utf8String();
  // A 32-bit byte length, then that many bytes (a view into the content).
  std::string_view Block();
  // A count of items that take at least AMinItemBytes each.
  int32_t Count(size_t AMinItemBytes);
  // ACount integers (ACount as Count(4) read it).
  std::vector<int32_t> Int32Array(int32_t ACount);
  size_t Offset() const { return FContent.size() - FReader.Remaining(); }

  [[noreturn]] void Refuse(std::string_view AReason) const;

 private:
  std::string_view FKind;
  std::string_view FContent;
  TKVXRemotePayloadReader FReader;
};

}  // namespace kvx
