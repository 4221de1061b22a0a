/*
 * Parses HTML into counted TKVXHtmlNode trees with gumbo and writes them back as HTML. Input first
 * goes through ExpandSelfClosedContainers. Gumbo then builds its tree, and Convert copies it node
 * by node without recursion, capping the depth and dropping elements whose names could not be
 * written back. Write and WriteChildren serialise recursively up to a depth limit, escape through
 * HtmlEscape and let optional hooks replace elements or attribute values. Fragments are parsed as
 * the body of a whole document, and the body's children are detached and returned. Tree edits keep
 * each node's parent pointer in step with its parent's child list.
 */
#include "ui/html/KVXHtmlDom.h"

#include <algorithm>
#include <cstring>

#include <gumbo.h>

namespace kvx {

// Gives code in this file the node's private attribute list, through the node class's friendship.
struct TKVXHtmlNodeAccess {
  static std::vector<std::pair<std::string, std::string>>& Attributes(TKVXHtmlNode& n) {
    return n.FAttributes;
  }
};

namespace {

// HTML elements written as a start tag only: Write skips their children and end tag even when the
// tree holds some.
constexpr const char* KVoidElements[] = {
    "area", "base",  "br",     "col",   "embed", "hr",       "img",     "input", "link",
    "meta", "param", "source", "track", "wbr",   "basefont", "bgsound", "frame", "keygen"};
// Text children of these HTML elements are written unescaped, with only NUL replaced, because the
// parser reads their content as raw text.
constexpr const char* KRawTextElements[] = {"style",   "script",   "xmp",       "iframe",
                                            "noembed", "noframes", "plaintext", "noscript"};
// Containers whose self-closing start tag makes an empty element (HTML would open them).
constexpr const char* KSelfClosingContainers[] = {
    "div",    "span", "p",    "section", "article",    "aside",  "header",
    "footer", "nav",  "main", "label",   "li",         "ul",     "ol",
    "dl",     "dt",   "dd",   "center",  "blockquote", "figure", "figcaption",
    "h1",     "h2",   "h3",   "h4",      "h5",         "h6"};

// Exact, case-sensitive match of s against any entry of the list.
template <size_t N>
bool OneOf(const std::string& s, const char* const (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* x) { return s == x; });
}

bool IsVoid(const TKVXHtmlNode& n) {
  return n.Namespace() == TKVXHtmlNode::TNamespace::Html && OneOf(n.Tag(), KVoidElements);
}

// For known tags this is gumbo's normalised name, or SVG's mixed-case spelling where gumbo has
// one. For unknown tags it is the name cut from the original source text, lower-cased only in the
// HTML namespace, so an unknown SVG or MathML tag keeps its case.
std::string TagName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) {
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
      GumboStringPiece piece = e.original_tag;
      gumbo_tag_from_original_text(&piece);
      if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return svg;
    }
    return gumbo_normalized_tagname(e.tag);
  }
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);
  // The cut piece may have no data; the name is then empty, and Convert treats the element as
  // unwritable.
  std::string name(piece.data ? piece.data : "", piece.data ? piece.length : 0);
  if (e.tag_namespace == GUMBO_NAMESPACE_HTML)
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Start tags whose content ExpandSelfClosedContainers copies unchanged up to the matching end tag,
// so markup-like text inside is not rewritten.
constexpr const char* KSkippedContentElements[] = {"script",   "style",    "textarea", "title",
                                                   "xmp",      "iframe",   "noembed",  "noframes",
                                                   "noscript", "plaintext"};

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Writes "<div ... />" of the containers above as "<div ...></div>" before the HTML parser sees
// it. Comments, quoted attribute values and the content of raw-text elements are left alone.
std::string ExpandSelfClosedContainers(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    // An unterminated comment runs to the end of the input and is copied whole.
    if (in.compare(i, 4, "<!--") == 0) {
      const size_t end = in.find("-->", i + 4);
      const size_t stop = end == std::string_view::npos ? in.size() : end + 3;
      out.append(in.substr(i, stop - i));
      i = stop;
      continue;
    }
    // Only a '<' followed by an ASCII letter starts a tag here; end tags, '<!' and stray '<' are
    // copied byte by byte.
    if (in[i] != '<' || i + 1 >= in.size() || !IsAsciiAlpha(in[i + 1])) {
      out += in[i++];
      continue;
    }
    size_t j = i + 1;
    while (j < in.size() && !IsSpace(in[j]) && in[j] != '/' && in[j] != '>') ++j;
    // The scan for j stops at the first whitespace, '/' or '>'; for example <DIV class=a> gives
    // the name div.
    const std::string name = LowerAscii(in.substr(i + 1, j - i - 1));
    // To the end of the tag, over quoted values.
    char quote = 0;
    size_t k = j;
    // A '>' inside a quoted value does not end the tag.
    for (; k < in.size(); ++k) {
      if (quote) {
        if (in[k] == quote) quote = 0;
      } else if (in[k] == '"' || in[k] == '\'') {
        quote = in[k];
      } else if (in[k] == '>') {
        break;
      }
    }
    // A tag with no closing '>' copies the rest of the input verbatim and ends the scan.
    if (k >= in.size()) {
      out.append(in.substr(i));
      break;
    }
    // A '/' right before '>' counts only after the name, whitespace or a closing quote. So <div/>,
    // <div /> and <div a="x"/> are self-closed, but in <div a=x/> the slash belongs to the
    // unquoted value.
    const bool selfClosed =
        k > j && in[k - 1] == '/' &&
        (k - 1 == j || IsSpace(in[k - 2]) || in[k - 2] == '"' || in[k - 2] == '\'');
    // For example, <p class="x"/> is written <p class="x"></p> with the slash dropped. Other
    // self-closed tags, such as <br/>, stay as written.
    if (selfClosed && OneOf(name, KSelfClosingContainers)) {
      out.append(in.substr(i, k - 1 - i));
      out += "></" + name + ">";
    } else {
      out.append(in.substr(i, k + 1 - i));
    }
    i = k + 1;
    // After <script>, the text up to the first </script in any case is copied as is, so a <div/>
    // inside a script stays untouched.
    if (OneOf(name, KSkippedContentElements)) {
      const std::string close = "</" + name;
      size_t end = i;
      for (; end < in.size(); ++end)
        if (in[end] == '<' && end + close.size() <= in.size() &&
            LowerAscii(in.substr(end, close.size())) == close)
          break;
      out.append(in.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// SVG and MathML map across; every other gumbo namespace becomes Html.
TKVXHtmlNode::TNamespace NamespaceOf(GumboNamespaceEnum ns) {
  return ns == GUMBO_NAMESPACE_SVG      ? TKVXHtmlNode::TNamespace::Svg
         : ns == GUMBO_NAMESPACE_MATHML ? TKVXHtmlNode::TNamespace::MathML
                                        : TKVXHtmlNode::TNamespace::Html;
}

// Deeper content is kept, hung below the element at this depth: the tree stays within the
// recursion of the layout engine and the serialiser whatever the input nests.
constexpr int KMaxDepth = 512;

// Copies one gumbo node. Text, CDATA and whitespace all become text nodes, and elements and
// templates become elements. When an attribute name repeats, only the first is kept. Other kinds
// give nullptr.
TKVXPtr<TKVXHtmlNode> NewNode(const GumboNode& g) {
  switch (g.type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      return TKVXHtmlNode::NewText(g.v.text.text);
    case GUMBO_NODE_COMMENT:
      return TKVXHtmlNode::NewComment(g.v.text.text);
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& e = g.v.element;
      auto node = TKVXHtmlNode::NewElement(TagName(e), NamespaceOf(e.tag_namespace));
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        if (!node->Attribute(a->name)) node->SetAttribute(a->name, a->value);
      }
      return node;
    }
    default:
      return nullptr;
  }
}

// A name the serialiser can write and the parser read back as the same tag: an ASCII letter, then
// letters, digits, '-', '_', ':' or '.'.
bool IsWritableTagName(const std::string& AName) {
  if (AName.empty() || !IsAsciiAlpha(AName[0])) return false;
  for (char c : AName)
    if (!IsAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '-' && c != '_' && c != ':' && c != '.')
      return false;
  return true;
}

// Iterative: hostile nesting cannot exhaust the stack.
void Convert(const GumboVector& AChildren, TKVXHtmlNode& AParent, int ADepth) {
  // One frame per gumbo child list being walked: the list, the next index, the node receiving the
  // copies and that node's depth.
  struct TFrame {
    const GumboVector* Children;
    unsigned Index;
    TKVXHtmlNode* Parent;
    int Depth;
  };
  std::vector<TFrame> stack{{&AChildren, 0, &AParent, ADepth}};
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Index >= f.Children->length) {
      stack.pop_back();
      continue;
    }
    // The index moves on before any push_back, which may reallocate the stack and invalidate f.
    const GumboNode& g = *static_cast<const GumboNode*>(f.Children->data[f.Index++]);
    if ((g.type == GUMBO_NODE_ELEMENT || g.type == GUMBO_NODE_TEMPLATE) &&
        !IsWritableTagName(TagName(g.v.element))) {
      // An unknown element whose name is no name (broken markup such as "<x();<") would not
      // read back as written: its content takes its place.
      stack.push_back({&g.v.element.children, 0, f.Parent, f.Depth});
      continue;
    }
    TKVXPtr<TKVXHtmlNode> node = NewNode(g);
    // Kinds NewNode does not copy are skipped along with their content.
    if (!node) continue;
    TKVXHtmlNode* parent = f.Parent;
    const int depth = f.Depth;
    parent->AppendChild(node);
    if (!node->IsElement()) continue;
    // Children go into the new element until depth 512. From then on they are hung on the
    // element's parent, and the depth stays at 512. For example, an element appended at depth 511
    // gets its children as siblings, and all deeper content lands flat under that same parent.
    stack.push_back({&g.v.element.children, 0, depth + 1 >= KMaxDepth ? parent : node.get(),
                     std::min(depth + 1, KMaxDepth)});
  }
}

void Write(std::string& out, const TKVXHtmlNode& n, int depth, TKVXHtmlWriteHooks* hooks);

// The parser treats U+0000 differently by context: it is written as U+FFFD everywhere.
std::string WithoutNul(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (char c : AText) {
    if (c == '\0')
      out += "\xEF\xBF\xBD";
    else
      out += c;
  }
  return out;
}

void WriteChildren(std::string& out, const TKVXHtmlNode& n, int depth, TKVXHtmlWriteHooks* hooks) {
  const bool raw = n.IsElement() && n.Namespace() == TKVXHtmlNode::TNamespace::Html &&
                   OneOf(n.Tag(), KRawTextElements);
  // For example, a pre whose text begins with a line feed is written with two; the parser drops
  // one and reads the text back unchanged.
  if (n.IsElement() && n.Namespace() == TKVXHtmlNode::TNamespace::Html &&
      (n.Tag() == "pre" || n.Tag() == "textarea" || n.Tag() == "listing") &&
      !n.Children().empty() && n.Children().front()->Kind() == TKVXHtmlNode::TKind::Text &&
      !n.Children().front()->Text().empty() && n.Children().front()->Text()[0] == '\n')
    out += '\n';  // the parser drops one leading line feed of these
  for (const auto& child : n.Children()) {
    if (raw && child->Kind() == TKVXHtmlNode::TKind::Text)
      out += WithoutNul(child->Text());
    else
      Write(out, *child, depth + 1, hooks);
  }
}

void Write(std::string& out, const TKVXHtmlNode& n, int depth, TKVXHtmlWriteHooks* hooks) {
  // Trees built by code may nest deeper than parsed ones; the rest is left out.
  if (depth > 4 * KMaxDepth) return;
  switch (n.Kind()) {
    case TKVXHtmlNode::TKind::Document:
      // A document's Text is its doctype line; for example, html gives <!DOCTYPE html>.
      if (!n.Text().empty()) out += "<!DOCTYPE " + n.Text() + ">";
      WriteChildren(out, n, depth, hooks);
      return;
    case TKVXHtmlNode::TKind::Text:
      out += HtmlEscape(n.Text());
      return;
    case TKVXHtmlNode::TKind::Comment:
      out += "<!--" + WithoutNul(n.Text()) + "-->";
      return;
    case TKVXHtmlNode::TKind::Element:
      // A hook that returns true has written the whole element, and nothing else is written for
      // it.
      if (hooks && hooks->WriteElement(n, out)) return;
      out += '<';
      out += WithoutNul(n.Tag());
      for (const auto& [name, value] : n.Attributes()) {
        out += ' ';
        out += WithoutNul(name);
        out += "=\"";
        // Every value is double-quoted and escaped for that context, including values a hook
        // supplies.
        out += HtmlEscape(hooks ? hooks->AttributeValue(n, name, value) : value, true);
        out += '"';
      }
      if (hooks) hooks->ExtraAttributes(n, out);
      out += '>';
      if (IsVoid(n)) return;
      WriteChildren(out, n, depth, hooks);
      out += "</" + WithoutNul(n.Tag()) + ">";
      return;
  }
}

// Rebuilds the doctype line without the leading <!DOCTYPE. Name html with public id P and system
// id S gives html PUBLIC "P" "S"; with only S it gives html SYSTEM "S"; with neither, just html.
// No doctype gives an empty string.
std::string DoctypeOf(const GumboDocument& d) {
  if (!d.has_doctype) return {};
  std::string text = d.name;
  if (*d.public_identifier || *d.system_identifier) {
    if (*d.public_identifier)
      text += std::string(" PUBLIC \"") + d.public_identifier + "\"";
    else
      text += " SYSTEM";
    if (*d.system_identifier) text += std::string(" \"") + d.system_identifier + "\"";
  }
  return text;
}

}  // namespace

TKVXPtr<TKVXHtmlNode> TKVXHtmlNode::NewDocument() {
  return TKVXPtr<TKVXHtmlNode>::Adopt(new TKVXHtmlNode(TKind::Document, "", TNamespace::Html));
}
TKVXPtr<TKVXHtmlNode> TKVXHtmlNode::NewElement(std::string ATag, TNamespace ANamespace) {
  return TKVXPtr<TKVXHtmlNode>::Adopt(
      new TKVXHtmlNode(TKind::Element, std::move(ATag), ANamespace));
}
TKVXPtr<TKVXHtmlNode> TKVXHtmlNode::NewText(std::string AText) {
  auto n = TKVXPtr<TKVXHtmlNode>::Adopt(new TKVXHtmlNode(TKind::Text, "", TNamespace::Html));
  n->FText = std::move(AText);
  return n;
}
TKVXPtr<TKVXHtmlNode> TKVXHtmlNode::NewComment(std::string AText) {
  auto n = TKVXPtr<TKVXHtmlNode>::Adopt(new TKVXHtmlNode(TKind::Comment, "", TNamespace::Html));
  n->FText = std::move(AText);
  return n;
}

// A linear scan that returns a copy of the first match, or nullopt when the name is absent; an
// empty value still counts as present.
std::optional<std::string> TKVXHtmlNode::Attribute(std::string_view AName) const {
  for (const auto& [name, value] : FAttributes)
    if (name == AName) return value;
  return std::nullopt;
}

// Replacing keeps the attribute's place, and a new name goes to the end, so attributes serialise
// in the order they were first set.
void TKVXHtmlNode::SetAttribute(std::string_view AName, std::string AValue) {
  for (auto& [name, value] : FAttributes)
    if (name == AName) {
      value = std::move(AValue);
      return;
    }
  FAttributes.emplace_back(std::string(AName), std::move(AValue));
}

void TKVXHtmlNode::RemoveAttribute(std::string_view AName) {
  // Removes every pair with that name.
  std::erase_if(FAttributes, [&](const auto& a) { return a.first == AName; });
}

// Walks the parent pointers to the root. A detached element, or a tree whose root is not a
// document, yields nullptr.
TKVXHtmlNode* TKVXHtmlNode::OwnerDocument() {
  TKVXHtmlNode* n = this;
  while (n->FParent) n = n->FParent;
  return n->FKind == TKind::Document ? n : nullptr;
}

// Counts strict ancestors only: a node is not its own ancestor.
bool TKVXHtmlNode::HasAncestor(const TKVXHtmlNode* AAncestor) const {
  for (const TKVXHtmlNode* n = FParent; n; n = n->FParent)
    if (n == AAncestor) return true;
  return false;
}

void TKVXHtmlNode::AppendChild(const TKVXPtr<TKVXHtmlNode>& AChild) {
  InsertChild(FChildren.size(), AChild);
}

void TKVXHtmlNode::InsertChild(size_t AIndex, const TKVXPtr<TKVXHtmlNode>& AChild) {
  // Refuses null, this node and any ancestor of this node, since each would turn the tree into a
  // cycle.
  if (!AChild || AChild.get() == this || HasAncestor(AChild.get())) return;
  // A local reference keeps the child alive while it leaves its old parent. AChild may be the very
  // pointer stored in that parent's list, which RemoveChild erases.
  TKVXPtr<TKVXHtmlNode> keep = AChild;
  if (keep->FParent) keep->FParent->RemoveChild(keep.get());
  keep->FParent = this;
  // The index is clamped to the end and counts after the removal, so moving a from [a,b,c] to
  // index 2 in the same parent gives [b,c,a].
  FChildren.insert(FChildren.begin() + std::ptrdiff_t(std::min(AIndex, FChildren.size())), keep);
}

// Does nothing when AChild is not a direct child. Otherwise it clears the child's parent pointer
// and drops this node's reference, so the child lives on only through other holders.
void TKVXHtmlNode::RemoveChild(TKVXHtmlNode* AChild) {
  auto it = std::find_if(FChildren.begin(), FChildren.end(),
                         [&](const auto& c) { return c.get() == AChild; });
  if (it == FChildren.end()) return;
  (*it)->FParent = nullptr;
  FChildren.erase(it);
}

void TKVXHtmlNode::RemoveAllChildren() {
  for (auto& c : FChildren) c->FParent = nullptr;
  FChildren.clear();
}

// Visits in pre-order, document order: children are pushed in reverse so the first child is popped
// next.
TKVXHtmlNode* TKVXHtmlNode::FindById(std::string_view AId) {
  // Iterative, so hostile nesting cannot exhaust the stack.
  std::vector<TKVXHtmlNode*> stack{this};
  while (!stack.empty()) {
    TKVXHtmlNode* n = stack.back();
    stack.pop_back();
    if (n->IsElement()) {
      for (const auto& [name, value] : n->FAttributes)
        if (name == "id" && value == AId) return n;
    }
    for (auto it = n->FChildren.rbegin(); it != n->FChildren.rend(); ++it)
      stack.push_back(it->get());
  }
  return nullptr;
}

// Concatenates text nodes in document order, including those inside script or style. Comments add
// nothing, and no separators are inserted.
std::string TKVXHtmlNode::InnerText() const {
  std::string out;
  std::vector<const TKVXHtmlNode*> stack{this};
  while (!stack.empty()) {
    const TKVXHtmlNode* n = stack.back();
    stack.pop_back();
    if (n->FKind == TKind::Text) out += n->FText;
    for (auto it = n->FChildren.rbegin(); it != n->FChildren.rend(); ++it)
      stack.push_back(it->get());
  }
  return out;
}

// Writes the children only, without hooks.
std::string TKVXHtmlNode::InnerHTML() const {
  std::string out;
  WriteChildren(out, *this, 0, nullptr);
  return out;
}

std::string TKVXHtmlNode::OuterHTML() const { return SerializeHtml(*this); }

std::string SerializeHtml(const TKVXHtmlNode& ANode, TKVXHtmlWriteHooks* AHooks) {
  std::string out;
  Write(out, ANode, 0, AHooks);
  return out;
}

// For example, the text a<"b" becomes a&lt;"b", and the attribute form is a<&quot;b&quot;. In
// both, & becomes &amp;, a UTF-8 no-break space (C2 A0) becomes &nbsp; and NUL becomes U+FFFD.
std::string HtmlEscape(std::string_view AText, bool AAttribute) {
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (c == '\0')
      out += "\xEF\xBF\xBD";
    else if (c == '&')
      out += "&amp;";
    else if (c == '\xC2' && i + 1 < AText.size() && AText[i + 1] == '\xA0') {
      out += "&nbsp;";
      ++i;
    } else if (AAttribute && c == '"')
      out += "&quot;";
    else if (!AAttribute && c == '<')
      out += "&lt;";
    else if (!AAttribute && c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// Every string is copied into std::string members of the new nodes before gumbo's output is freed.
TKVXPtr<TKVXHtmlNode> ParseHtmlDocument(std::string_view AHtml) {
  GumboOptions options = kGumboDefaultOptions;
  const std::string html = ExpandSelfClosedContainers(AHtml);
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  auto doc = TKVXHtmlNode::NewDocument();
  doc->SetText(DoctypeOf(output->document->v.document));
  Convert(output->document->v.document.children, *doc, 0);
  gumbo_destroy_output(&options, output);
  return doc;
}

std::vector<TKVXPtr<TKVXHtmlNode>> ParseHtmlFragment(std::string_view AHtml,
                                                     const TKVXHtmlNode* AContext) {
  // The parser's own fragment mode fails an internal assertion (ending the process) on some
  // hostile input: fragments are read as the body of a whole document instead, inside an svg
  // element for SVG contexts.
  const bool svg =
      AContext && AContext->IsElement() && AContext->Namespace() == TKVXHtmlNode::TNamespace::Svg;
  const std::string html = std::string("<!DOCTYPE html><html><head></head><body>") +
                           (svg ? "<svg>" : "") + ExpandSelfClosedContainers(AHtml);
  GumboOptions options = kGumboDefaultOptions;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  auto doc = TKVXHtmlNode::NewDocument();
  Convert(output->document->v.document.children, *doc, 0);
  gumbo_destroy_output(&options, output);
  // The body is looked up as html, then body, among the converted document's children; a missing
  // body gives an empty list.
  TKVXHtmlNode* body = nullptr;
  for (const auto& top : doc->Children())
    if (top->IsElement() && top->Tag() == "html")
      for (const auto& part : top->Children())
        if (part->IsElement() && part->Tag() == "body") body = part.get();
  std::vector<TKVXPtr<TKVXHtmlNode>> nodes;
  if (!body) return nodes;
  for (const auto& child : body->Children()) {
    // With an SVG context, the wrapping svg is unwrapped and its children returned instead; it is
    // recognised as the first body child having no attributes.
    if (svg && nodes.empty() && child->IsElement() && child->Tag() == "svg" &&
        child->Attributes().empty()) {
      for (const auto& inner : child->Children()) nodes.push_back(inner);
      continue;
    }
    nodes.push_back(child);
  }
  // Detaches each node, so the list is left holding free-standing nodes when the temporary
  // document is released on return.
  for (const auto& node : nodes)
    if (node->Parent()) node->Parent()->RemoveChild(node.get());
  return nodes;
}

}  // namespace kvx
