#include "foundation/text/KVXUrl.h"

#include <charconv>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/text/KVXUriUtils.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {

void SplitHostAndPort(std::string_view AText, std::string& AHost, int& APort) {
  std::string host(AText);
  APort = 0;
  // The scheme goes first, so that "https://" alone leaves no host.
  const size_t scheme = host.find("://");
  if (scheme != std::string::npos) host.erase(0, scheme + 3);
  if (!host.empty() && host.back() == '/') host.pop_back();
  const size_t colon = host.find(':');
  if (colon != std::string::npos) {
    const std::string_view port = std::string_view(host).substr(colon + 1);
    int value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    APort = (ec == std::errc() && end == port.data() + port.size()) ? value : 0;
    host.erase(colon);
  }
  AHost = host;
}

bool IsValidHostAndPort(std::string_view AText) {
  const size_t scheme = AText.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return false;
  std::string host;
  int port = 0;
  SplitHostAndPort(AText, host, port);
  return !host.empty();
}

std::string BuildServerUrl(std::string_view AHost, int APort, bool AExplicitHttp) {
  KVX_ASSERT(AHost.find_first_not_of(" \t") != std::string_view::npos, "1");
  KVX_ASSERT(APort > 0, "2");
  KVX_ASSERT(APort <= 65535, "3");
  const std::string host(AHost);
  if (AExplicitHttp)
    return APort == 80 ? "http://" + host : "http://" + host + ":" + std::to_string(APort);
  return APort == 443 ? "https://" + host : "https://" + host + ":" + std::to_string(APort);
}

bool ParseInvitationLink(std::string_view ALink, TKVXInvitationLink& AResult) {
  AResult = TKVXInvitationLink();
  const TIdURI uri(ALink);
  if (!SameTextAscii(uri.Protocol, "kvx")) return false;

  std::string query;
  for (char c : uri.Params)
    if (c != '?') query += c;  // stray separators; an encoded '?' survives as "%3F"

  struct TKey {
    const char* Name;
    std::string TKVXInvitationLink::*Field;
  };
  static constexpr TKey KKeys[] = {{"l", &TKVXInvitationLink::Login},
                                   {"nickname", &TKVXInvitationLink::NickName},
                                   {"p", &TKVXInvitationLink::Password},
                                   {"pinCode", &TKVXInvitationLink::PinCode},
                                   {"a", &TKVXInvitationLink::Action},
                                   {"sumi", &TKVXInvitationLink::ShortMeetingId},
                                   {"umi", &TKVXInvitationLink::UniqueMeetingId}};
  bool seen[std::size(KKeys) + 1] = {};  // the first occurrence of a key counts
  while (!query.empty()) {
    const std::string item = FetchText(query, "&");
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = PercentDecode(std::string_view(item).substr(0, eq));
    std::string value = PercentDecode(std::string_view(item).substr(eq + 1));
    if (name == "language") {
      if (!seen[std::size(KKeys)]) AResult.Language = LanguageFromLocaleName(value);
      seen[std::size(KKeys)] = true;
      continue;
    }
    for (size_t k = 0; k < std::size(KKeys); ++k) {
      if (name == KKeys[k].Name && !seen[k]) {
        AResult.*KKeys[k].Field = std::move(value);
        seen[k] = true;
      }
    }
  }

  if (uri.Host.empty()) return false;
  AResult.ServerUrl = "https://" + uri.Host + (uri.Port.empty() ? "" : ":" + uri.Port) + uri.Path;
  return true;
}

}  // namespace kvx
