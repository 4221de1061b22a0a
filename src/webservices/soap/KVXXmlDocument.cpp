#include "webservices/soap/KVXXmlDocument.h"

#include <cstring>
#include <mutex>
#include <string>

namespace kvx {
namespace {

void WipeText(xmlChar* AText) noexcept {
  if (AText) std::memset(AText, 0, std::strlen(reinterpret_cast<char*>(AText)));
}

void WipeNodes(xmlNode* ANode) noexcept {
  // Iterative over siblings, recursive over depth: libxml2 limits depth to 256 by default.
  for (xmlNode* n = ANode; n; n = n->next) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE ||
        n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) {
      // Text of a dictionary is shared and not ours to change.
      if (n->content && n->doc && n->doc->dict && xmlDictOwns(n->doc->dict, n->content) == 1)
        continue;
      WipeText(n->content);
    }
    if (n->type == XML_ELEMENT_NODE)
      for (xmlAttr* a = n->properties; a; a = a->next) WipeNodes(a->children);
    if (n->children) WipeNodes(n->children);
  }
}

}  // namespace

void WipeAndFreeXmlDoc(xmlDoc* ADoc) noexcept {
  if (!ADoc) return;
  WipeNodes(ADoc->children);
  xmlFreeDoc(ADoc);
}

TKVXXmlDoc ParseUntrustedXml(std::string_view AXml, size_t AMaxBytes) {
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  if (AXml.size() > AMaxBytes || AXml.size() > size_t(INT32_MAX)) return nullptr;
  // Refused before parsing, so no declaration of it is ever expanded.
  if (AXml.find("<!DOCTYPE") != std::string_view::npos) return nullptr;
  // libxml2 interns names and texts of at most three bytes in the document's dictionary, which
  // is freed unwiped; every longer text (tokens, messages) belongs to the document and is wiped.
  constexpr int options =
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  TKVXXmlDoc doc(xmlReadMemory(AXml.data(), int(AXml.size()), nullptr, "UTF-8", options));
  if (!doc) return nullptr;
  // A document type could declare entities; a server's reply never has one.
  if (doc->intSubset || doc->extSubset) return nullptr;
  if (!xmlDocGetRootElement(doc.get())) return nullptr;
  return doc;
}

bool XmlIsElement(const xmlNode* ANode, std::string_view ALocalName, const char* ANamespace) {
  if (!ANode || ANode->type != XML_ELEMENT_NODE || XmlLocalName(ANode) != ALocalName) return false;
  if (!ANamespace) return true;
  const char* href =
      ANode->ns && ANode->ns->href ? reinterpret_cast<const char*>(ANode->ns->href) : "";
  return std::strcmp(href, ANamespace) == 0;
}

const xmlNode* XmlFirstChildElement(const xmlNode* AParent, std::string_view ALocalName,
                                    const char* ANamespace) {
  if (!AParent) return nullptr;
  for (const xmlNode* n = AParent->children; n; n = n->next)
    if (XmlIsElement(n, ALocalName, ANamespace)) return n;
  return nullptr;
}

std::string_view XmlLocalName(const xmlNode* ANode) {
  return ANode && ANode->name ? std::string_view(reinterpret_cast<const char*>(ANode->name))
                              : std::string_view();
}

std::string XmlElementText(const xmlNode* ANode) {
  std::string text;
  if (!ANode) return text;
  for (const xmlNode* n = ANode->children; n; n = n->next)
    if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content)
      text += reinterpret_cast<const char*>(n->content);
  return text;
}

}  // namespace kvx
