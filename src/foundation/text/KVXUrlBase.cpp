/*
 * Splits a URI text into the fields of TIdURI. The constructor first turns backslashes into
 * slashes, but only between the end of "://" (or the start) and the first '?' or '#'. A text
 * without "://" only loses its params and bookmark, and the remainder becomes path and document.
 * With "://" it goes on to take the protocol, the authority up to the first '/', the user
 * information before the last '@', the host and port (a bracketed IPv6 host included), and the
 * path and document. HostForURL puts brackets back around a bare IPv6 host.
 */
#include "foundation/text/KVXUrlBase.h"

#include "foundation/text/KVXUriUtils.h"

namespace kvx {
namespace {

// Params after the first "?", the bookmark after "#" (also when it stands inside the params).
void SplitParamsAndBookmark(std::string& rest, std::string& params, std::string& bookmark) {
  // Whichever of '?' and '#' comes first decides. For "a#b?c" the hash comes first, so "b?c"
  // becomes the whole bookmark and the params stay empty.
  const size_t hash = rest.find('#');
  const size_t query = rest.find('?');
  if (query != std::string::npos && (hash == std::string::npos || query < hash)) {
    params = rest.substr(query + 1);
    rest.erase(query);
    // For "p?x=1#top" the params are first "x=1#top", then the bookmark "top" is cut off and the
    // params end as "x=1".
    const size_t inParams = params.find('#');
    if (inParams != std::string::npos) {
      bookmark = params.substr(inParams + 1);
      params.erase(inParams);
    }
  } else if (hash != std::string::npos) {
    bookmark = rest.substr(hash + 1);
    rest.erase(hash);
  }
}

void SplitPathAndDocument(const std::string& rest, std::string& path, std::string& document) {
  // Splits at the last slash and keeps it in the path: "a/b/c.htm" gives path "a/b/" and document
  // "c.htm". Without a slash, path is left untouched.
  const size_t slash = rest.rfind('/');
  if (slash == std::string::npos) {
    document = rest;
  } else {
    path = rest.substr(0, slash + 1);
    document = rest.substr(slash + 1);
  }
}

}  // namespace

TIdURI::TIdURI(std::string_view AURI) {
  std::string uri(AURI);
  // Backslashes in the part before the query or bookmark are path separators.
  const size_t schemeEnd = uri.find("://");
  const size_t from = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  // When there is no '?' or '#', stop is npos, so the loop bound is clamped to the text size.
  const size_t stop = uri.find_first_of("?#", from);
  for (size_t i = from; i < std::min(stop, uri.size()); ++i)
    if (uri[i] == '\\') uri[i] = '/';

  if (schemeEnd == std::string::npos) {
    SplitParamsAndBookmark(uri, Params, Bookmark);
    SplitPathAndDocument(uri, Path, Document);
    return;
  }

  Protocol = uri.substr(0, schemeEnd);
  std::string rest = uri.substr(schemeEnd + 3);
  SplitParamsAndBookmark(rest, Params, Bookmark);

  const size_t authorityEnd = rest.find('/');
  std::string authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string::npos ? std::string() : rest.substr(authorityEnd + 1);

  // The last '@' is used, so an '@' inside the user information stays with the user part.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string user = authority.substr(0, at);
    authority.erase(0, at + 1);
    Username = FetchText(user, ":");
    // Password is whatever FetchText leaves in user, and it is set only when a username was found.
    if (!Username.empty()) Password = user;
  }
  // For "[::1]:8080", close is 4, so Host is "::1", IPVersion is 6 and Port is "8080". Without ']'
  // the rest of the authority becomes the host.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    Host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    IPVersion = 6;
    authority = close == std::string::npos ? std::string() : authority.substr(close + 1);
    if (!authority.empty() && authority.front() == ':') Port = authority.substr(1);
  } else {
    Host = FetchText(authority, ":");
    Port = authority;
  }
  std::string path, document;
  SplitPathAndDocument(rest, path, document);
  Path = "/" + path;
  Document = document;
}

std::string HostForURL(std::string_view AHost) {
  // Brackets are added only when the host has a ':' and does not already start with '[': "::1"
  // becomes "[::1]", while "[::1]" and "example" stay as given.
  const bool bare6 =
      AHost.find(':') != std::string_view::npos && !AHost.empty() && AHost.front() != '[';
  return bare6 ? "[" + std::string(AHost) + "]" : std::string(AHost);
}

}  // namespace kvx
