// Feeds arbitrary bytes to the SOAP fault-detail reader as a detail element, then checks the
// reader on a detail the fuzzer's bytes fill: printable text put in as escaped XML must come
// back exactly, in the service namespace with or without its trailing "/".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webservices/errors/KVXWebServiceFaultDetail.h"

namespace {

std::string Escape(std::string_view AText) {
  std::string out;
  for (char c : AText) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string ns = "http://services.vmms.varnel.example/";
  kvx::ReadFaultDetail(input, ns);

  std::string text;
  for (char c : input)
    if (c >= 0x20 && c < 0x7F) text += c;
  const size_t half = text.size() / 2;
  const std::string cls = text.substr(0, half), msg = text.substr(half);
  const std::string uri = (size % 2) ? ns : ns.substr(0, ns.size() - 1);
  const std::string xml = "<detail><d:WebServiceExceptionDetails xmlns:d=\"" + uri +
                          "\"><d:exceptionClass>" + Escape(cls) +
                          "</d:exceptionClass><d:exceptionMessage>" + Escape(msg) +
                          "</d:exceptionMessage></d:WebServiceExceptionDetails></detail>";
  auto detail = kvx::ReadFaultDetail(xml, ns);
  if (!detail || detail->ExceptionClass != cls || detail->ExceptionMessage != msg) std::abort();
  return 0;
}
