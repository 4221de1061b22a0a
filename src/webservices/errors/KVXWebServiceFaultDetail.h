#pragma once
// The server's explanation inside a SOAP fault: a detail element holding
// WebServiceExceptionDetails with exceptionClass and exceptionMessage, in the service namespace
// (written with or without its trailing "/"). Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace kvx {

struct TKVXFaultDetail {
  std::string ExceptionClass;    // empty when the element is absent
  std::string ExceptionMessage;  // empty when the element is absent
};

// Reads AXml (the detail element) without DTD, entities or network; nothing when it is not
// well-formed, its root is not "detail" or it holds no WebServiceExceptionDetails.
std::optional<TKVXFaultDetail> ReadFaultDetail(std::string_view AXml,
                                               std::string_view AServiceNamespace);

}  // namespace kvx
