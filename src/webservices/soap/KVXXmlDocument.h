#pragma once
// Reading XML that came from the network: libxml2 without DTDs, entity expansion or network
// access, bounded in size, and documents whose text is zeroed before their memory is freed.
// Included by .cpp files only (libxml2 headers). Any thread.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <string_view>

#include "foundation/object/KVXCHandle.h"

namespace kvx {

// Zeroes every text and attribute value the document owns (all but the interned ones of three
// bytes or fewer), then frees it.
void WipeAndFreeXmlDoc(xmlDoc* ADoc) noexcept;
using TKVXXmlDoc = TKVXCHandle<xmlDoc, WipeAndFreeXmlDoc>;

inline constexpr size_t KVXMaxXmlReplyBytes = size_t(32) << 20;

// The document, or nullptr when AXml is larger than AMaxBytes, not well-formed UTF-8 XML, or
// declares a document type.
TKVXXmlDoc ParseUntrustedXml(std::string_view AXml, size_t AMaxBytes = KVXMaxXmlReplyBytes);

// Element helpers: local names with a namespace URI (nullptr: any namespace).
bool XmlIsElement(const xmlNode* ANode, std::string_view ALocalName,
                  const char* ANamespace = nullptr);
const xmlNode* XmlFirstChildElement(const xmlNode* AParent, std::string_view ALocalName,
                                    const char* ANamespace = nullptr);
std::string_view XmlLocalName(const xmlNode* ANode);
// The text of an element's direct text and CDATA children.
std::string XmlElementText(const xmlNode* ANode);

}  // namespace kvx
