#pragma once
// The client's own HTML DOM: documents and fragments parsed by an HTML5 parser into counted
// nodes, and the one serialiser and escaping routine every HTML builder uses. Nodes are counted,
// so whoever holds a node keeps it after it left its tree. Main thread only.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class TKVXHtmlNode : public TKVXInterfacedObject {
 public:
  enum class TKind { Document, Element, Text, Comment };
  enum class TNamespace { Html, Svg, MathML };

  static TKVXPtr<TKVXHtmlNode> NewDocument();
  static TKVXPtr<TKVXHtmlNode> NewElement(std::string ATag,
                                          TNamespace ANamespace = TNamespace::Html);
  static TKVXPtr<TKVXHtmlNode> NewText(std::string AText);
  static TKVXPtr<TKVXHtmlNode> NewComment(std::string AText);

  TKind Kind() const { return FKind; }
  bool IsElement() const { return FKind == TKind::Element; }
  const std::string& Tag() const { return FTag; }  // lower case for HTML elements
  TNamespace Namespace() const { return FNamespace; }
  // Text and comment content; for a document, its doctype line ("" without one).
  const std::string& Text() const { return FText; }
  void SetText(std::string AText) { FText = std::move(AText); }

  const std::vector<std::pair<std::string, std::string>>& Attributes() const { return FAttributes; }
  std::optional<std::string> Attribute(std::string_view AName) const;
  void SetAttribute(std::string_view AName, std::string AValue);
  void RemoveAttribute(std::string_view AName);

  TKVXHtmlNode* Parent() const { return FParent; }
  const std::vector<TKVXPtr<TKVXHtmlNode>>& Children() const { return FChildren; }
  // The root of the tree when it is a document, else nullptr.
  TKVXHtmlNode* OwnerDocument();
  bool HasAncestor(const TKVXHtmlNode* AAncestor) const;

  void AppendChild(const TKVXPtr<TKVXHtmlNode>& AChild);
  void InsertChild(size_t AIndex, const TKVXPtr<TKVXHtmlNode>& AChild);
  void RemoveChild(TKVXHtmlNode* AChild);
  void RemoveAllChildren();

  // The first element (in document order, this node included) whose id is AId.
  TKVXHtmlNode* FindById(std::string_view AId);
  // Text of all descendant text nodes.
  std::string InnerText() const;
  std::string InnerHTML() const;
  std::string OuterHTML() const;

 private:
  TKVXHtmlNode(TKind AKind, std::string ATag, TNamespace ANamespace)
      : FKind(AKind), FTag(std::move(ATag)), FNamespace(ANamespace) {}
  friend struct TKVXHtmlNodeAccess;

  TKind FKind;
  std::string FTag;
  TNamespace FNamespace;
  std::string FText;
  std::vector<std::pair<std::string, std::string>> FAttributes;
  TKVXHtmlNode* FParent = nullptr;
  std::vector<TKVXPtr<TKVXHtmlNode>> FChildren;
};

// Parses a whole document (never fails: HTML5 recovers from every input). A self-closing start
// tag of an ordinary container (<div ... />) makes an empty element.
TKVXPtr<TKVXHtmlNode> ParseHtmlDocument(std::string_view AHtml);
// Parses a fragment as the content of an element of AContextTag.
std::vector<TKVXPtr<TKVXHtmlNode>> ParseHtmlFragment(std::string_view AHtml,
                                                     const TKVXHtmlNode* AContext);

// Lets a writer add to or replace what the serialiser writes for an element.
class TKVXHtmlWriteHooks {
 public:
  virtual ~TKVXHtmlWriteHooks() = default;
  // True when the hook wrote the whole element itself.
  virtual bool WriteElement(const TKVXHtmlNode& AElement, std::string& AOut) { return false; }
  // The value written for an attribute (escaped by the serialiser afterwards).
  virtual std::string AttributeValue(const TKVXHtmlNode& AElement, const std::string& AName,
                                     const std::string& AValue) {
    return AValue;
  }
  // Written after the element's own attributes, each as ' name="escaped value"'.
  virtual void ExtraAttributes(const TKVXHtmlNode& AElement, std::string& AOut) {}
};

// Writes a node as HTML.
std::string SerializeHtml(const TKVXHtmlNode& ANode, TKVXHtmlWriteHooks* AHooks = nullptr);
// Escapes text for element content or (AAttribute) a double-quoted attribute value.
std::string HtmlEscape(std::string_view AText, bool AAttribute = false);

}  // namespace kvx
