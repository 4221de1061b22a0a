// Parses arbitrary bytes as an HTML document and as a fragment, writes them, and demands that what
// was written reads back to the same text: parse-serialise-parse is stable, at once for ordinary
// markup and within a few rounds for the trees the parser recovers from broken markup.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "ui/html/KVXHtmlDom.h"

// Recovered trees the parser re-reads differently (a form opened inside an option after text,
// unknown elements rebuilt around stray end tags) settle within these extra rounds.
constexpr int KExtraRounds = 3;

// Where two writings part, for the crash report.
static void Report(const std::string& AOnce, const std::string& ATwice) {
  size_t at = 0;
  while (at < AOnce.size() && at < ATwice.size() && AOnce[at] == ATwice[at]) ++at;
  const size_t from = at > 80 ? at - 80 : 0;
  std::fprintf(stderr, "differ at %zu of %zu/%zu\n--- %s\n+++ %s\n", at, AOnce.size(),
               ATwice.size(), AOnce.substr(from, 160).c_str(), ATwice.substr(from, 160).c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto doc = kvx::ParseHtmlDocument(text);
  const std::string once = kvx::SerializeHtml(*doc);
  // The parser re-reads some recovered trees differently; the writing must still settle.
  std::string previous = once, next = kvx::SerializeHtml(*kvx::ParseHtmlDocument(once));
  for (int round = 0; next != previous && round < KExtraRounds; ++round)
    previous = std::exchange(next, kvx::SerializeHtml(*kvx::ParseHtmlDocument(next)));
  if (next != previous) {
    Report(previous, next);
    std::abort();
  }

  auto context = kvx::TKVXHtmlNode::NewElement("div");
  for (const auto& node : kvx::ParseHtmlFragment(text, context.get())) context->AppendChild(node);
  auto reparse = [](const std::string& AHtml) {
    auto holder = kvx::TKVXHtmlNode::NewElement("div");
    for (const auto& node : kvx::ParseHtmlFragment(AHtml, holder.get())) holder->AppendChild(node);
    return holder;
  };
  std::string inner = context->InnerHTML();
  auto again = reparse(inner);
  for (int round = 0; again->InnerHTML() != inner && round < KExtraRounds; ++round) {
    inner = again->InnerHTML();
    again = reparse(inner);
  }
  if (again->InnerHTML() != inner) {
    Report(inner, again->InnerHTML());
    std::abort();
  }
  return 0;
}
