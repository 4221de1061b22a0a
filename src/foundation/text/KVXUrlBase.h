#pragma once
// The client's own URI parser: splits a text into protocol, user information, host, port, path,
// document, params and bookmark.

#include <string>
#include <string_view>

#include "foundation/reports/KVXException.h"

namespace kvx {

// Messages are the resource identifiers "RSURINoProto" and "RSURINoHost".
KVX_DECLARE_EXCEPTION(EIdURIException, EKVXException);

class TIdURI {
 public:
  explicit TIdURI(std::string_view AURI = {});

  std::string Protocol;
  std::string Username;
  std::string Password;
  std::string Host;
  std::string Port;
  std::string Path;
  std::string Document;
  std::string Params;
  std::string Bookmark;
  int IPVersion = 4;
};

// A host as a URL or a Host field writes it: an IPv6 address (Host holds it bare) in brackets.
std::string HostForURL(std::string_view AHost);

}  // namespace kvx
