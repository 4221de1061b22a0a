#pragma once
// The server's XML namespaces, from config.ini [WebServices] when a configuration is bound,
// else their defaults. Any thread.

#include <string>

namespace kvx {

struct TKVXWebServiceNamespaces {
  std::string Service;  // ends with "/"
  std::string Data;
  std::string Type;
  std::string Model;
};

TKVXWebServiceNamespaces GetWebServiceNamespaces();

}  // namespace kvx
