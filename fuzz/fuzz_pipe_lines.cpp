// The line splitter of child output on any bytes in any chunking: the lines must be those of a
// plain split of the whole text, and each must be valid UTF-8. The first byte picks the line
// limit, the second seeds the read sizes (0 to 255 bytes, as the pipe reader's reads).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/KVXStrUtils.h"
#include "platform/KVXWinUtils.h"

using namespace kvx;

namespace {

bool IsContinuationByte(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// The whole text at once: lines end at LF, one CR before it goes, and a line longer than the
// limit (a CR at the end of the last, unended one not counted) is cut into pieces of the limit,
// moved back by up to three bytes so that no character is split.
std::vector<std::string> ReferenceLines(std::string_view AText, size_t AMax) {
  std::vector<std::string> lines;
  auto pieces = [&](std::string_view APiece, bool AIgnoreFinalCr) {
    auto counted = [&] {
      return APiece.size() - (AIgnoreFinalCr && !APiece.empty() && APiece.back() == '\r');
    };
    while (counted() > AMax) {
      size_t cut = AMax;
      for (int back = 0; back < 3 && cut > 1 && IsContinuationByte(APiece[cut]); ++back) --cut;
      if (IsContinuationByte(APiece[cut])) cut = AMax;
      lines.push_back(Utf8Sanitized(APiece.substr(0, cut)));
      APiece.remove_prefix(cut);
    }
    return APiece;
  };
  size_t start = 0;
  for (size_t end; (end = AText.find('\n', start)) != std::string_view::npos; start = end + 1) {
    std::string_view line = AText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Utf8Sanitized(pieces(line, false)));
  }
  const std::string_view last = pieces(AText.substr(start), true);
  if (!last.empty()) lines.push_back(Utf8Sanitized(last));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t max = data[0] == 255 ? TKVXPipeLineSplitter::DefaultMaxLineBytes : 4 + data[0] % 60;
  uint32_t seed = data[1] * 2654435761u + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<std::string> lines;
  TKVXPipeLineSplitter splitter([&](const std::string& ALine) { lines.push_back(ALine); }, max);
  for (size_t at = 0; at < text.size();) {
    seed = seed * 1103515245u + 12345u;
    const size_t count = std::min<size_t>((seed >> 16) % 256, text.size() - at);
    splitter.Append(text.substr(at, count));
    at += count;
  }
  splitter.Finish();

  if (lines != ReferenceLines(text, max)) abort();
  for (const auto& line : lines)
    if (Utf8Sanitized(line) != line) abort();
  return 0;
}
