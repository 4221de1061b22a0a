/*
 * Parses the detail element of a SOAP fault and takes the server's exception class and message out
 * of its WebServiceExceptionDetails child. The service namespace is accepted written either with
 * or without its trailing slash.
 */
#include "webservices/errors/KVXWebServiceFaultDetail.h"

#include <string>

#include "webservices/soap/KVXXmlDocument.h"

namespace kvx {
namespace {

// The child by local name in the namespace written without, then with, its trailing "/".
const xmlNode* ChildInNamespace(const xmlNode* AParent, std::string_view ALocalName,
                                const std::string& ABare, const std::string& ASlashed) {
  if (const xmlNode* n = XmlFirstChildElement(AParent, ALocalName, ABare.c_str())) return n;
  return XmlFirstChildElement(AParent, ALocalName, ASlashed.c_str());
}

}  // namespace

std::optional<TKVXFaultDetail> ReadFaultDetail(std::string_view AXml,
                                               std::string_view AServiceNamespace) {
  // Empty input yields nothing without being parsed.
  if (AXml.empty()) return std::nullopt;
  TKVXXmlDoc doc = ParseUntrustedXml(AXml);
  if (!doc) return std::nullopt;
  const xmlNode* detail = xmlDocGetRootElement(doc.get());
  if (!XmlIsElement(detail, "detail")) return std::nullopt;
  std::string bare(AServiceNamespace);
  while (!bare.empty() && bare.back() == '/') bare.pop_back();
  const std::string slashed = bare + "/";
  const xmlNode* details = ChildInNamespace(detail, "WebServiceExceptionDetails", bare, slashed);
  if (!details) return std::nullopt;
  TKVXFaultDetail result;
  // A missing child gives a null node, and the field is then left empty, as the header promises.
  result.ExceptionClass =
      XmlElementText(ChildInNamespace(details, "exceptionClass", bare, slashed));
  result.ExceptionMessage =
      XmlElementText(ChildInNamespace(details, "exceptionMessage", bare, slashed));
  return result;
}

}  // namespace kvx
