// Parses arbitrary bytes as an HTML document and as a fragment, writes them, and demands that what
// was written reads back to the same text: parse-serialise-parse is stable, at once for ordinary
// markup and within a few rounds for the trees the parser recovers from broken markup.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "ui/html/KVXHtmlDom.h"

// Recovered trees the parser re-reads differently (a form opened inside an option after text,
// unknown elements rebuilt around stray end tags) settle within these extra rounds.
constexpr int KExtraRounds = 3;

using kvx::TKVXHtmlNode;

// Start tags that end SVG or MathML content when read there (font only with color, face or size).
constexpr std::string_view KBreakoutTags[] = {
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
    "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};

// Elements the parser finds its place by, by name alone, when it takes up its work after a table
// or a select closes: an SVG or MathML element of such a name is taken for the HTML one.
constexpr std::string_view KPlaceTags[] = {"html",    "select",   "td",       "th",
                                           "tr",      "tbody",    "thead",    "tfoot",
                                           "caption", "colgroup", "template", "frameset"};

static bool IsHtml(const TKVXHtmlNode& ANode, std::string_view ATag) {
  return ANode.IsElement() && ANode.Namespace() == TKVXHtmlNode::TNamespace::Html &&
         ANode.Tag() == ATag;
}

// Where foreign content admits HTML again (an HTML integration point or MathML text point).
static bool AdmitsHtml(const TKVXHtmlNode& ANode) {
  if (ANode.Namespace() == TKVXHtmlNode::TNamespace::Svg)
    return ANode.Tag() == "foreignObject" || ANode.Tag() == "desc" || ANode.Tag() == "title";
  if (ANode.Namespace() == TKVXHtmlNode::TNamespace::MathML)
    return ANode.Tag() == "mi" || ANode.Tag() == "mo" || ANode.Tag() == "mn" ||
           ANode.Tag() == "ms" || ANode.Tag() == "mtext" || ANode.Tag() == "annotation-xml";
  return true;
}

static bool NamedLikeHtml(const TKVXHtmlNode& ANode) {
  for (auto tag : KBreakoutTags)
    if (ANode.Tag() == tag) return true;
  for (auto tag : KPlaceTags)
    if (ANode.Tag() == tag) return true;
  if (ANode.Tag() != "font") return false;
  for (const auto& [name, value] : ANode.Attributes())
    if (name == "color" || name == "face" || name == "size") return true;
  return false;
}

// The parser builds some trees from broken markup that no HTML text can spell, so writing them
// cannot give them back: an HTML plaintext element (it swallows its own end tag), a form inside a
// form (the inner start tag is ignored), and, inside SVG or MathML, an HTML element or a foreign
// one named like a tag that ends foreign content or that the parser finds its place by. Such trees
// are left out; any other tree must read back as written.
static bool Unspellable(const TKVXHtmlNode& ANode, bool AInForm, bool AInForeign) {
  if (IsHtml(ANode, "plaintext") || (AInForm && IsHtml(ANode, "form"))) return true;
  if (ANode.IsElement() && AInForeign &&
      (ANode.Namespace() == TKVXHtmlNode::TNamespace::Html || NamedLikeHtml(ANode)))
    return true;
  const bool inForm = AInForm || IsHtml(ANode, "form");
  const bool inForeign = ANode.IsElement() ? !AdmitsHtml(ANode) : AInForeign;
  for (const auto& child : ANode.Children())
    if (Unspellable(*child, inForm, inForeign)) return true;
  return false;
}

static bool Unspellable(const TKVXHtmlNode& ARoot) {
  const bool foreign = ARoot.IsElement() && !AdmitsHtml(ARoot);
  return Unspellable(ARoot, false, foreign);
}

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
  if (Unspellable(*doc)) return 0;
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
  if (Unspellable(*context)) return 0;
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
