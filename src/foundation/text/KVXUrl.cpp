#include "foundation/text/KVXUrl.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/text/KVXUriUtils.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {
namespace {

constexpr std::string_view KSecretKeys[] = {"p", "pinCode", "password", "pwd", "token"};

// The link with the backslashes before its query or bookmark turned into slashes; the length and
// every other character stay, so positions found in it hold for the link as given.
std::string WithSlashes(std::string_view ALink) {
  std::string link(ALink);
  const size_t stop = std::min(link.find_first_of("?#"), link.size());
  for (size_t i = 0; i < stop; ++i)
    if (link[i] == '\\') link[i] = '/';
  return link;
}

// One name=value item of a link's query: where it lies in the query, and its decoded name and
// value. Parser and masker read the items through this one routine.
struct TQueryItem {
  size_t Begin, End;  // the raw item, '?' included
  size_t Eq;          // position of '=' in the query; npos when the item has none
  std::string Name, Value;
};

std::vector<TQueryItem> SplitQuery(std::string_view AQuery) {
  std::vector<TQueryItem> items;
  size_t begin = 0;
  while (begin < AQuery.size()) {
    const size_t end = std::min(AQuery.find('&', begin), AQuery.size());
    std::string item;  // stray separators go; an encoded '?' survives as "%3F"
    for (char c : AQuery.substr(begin, end - begin))
      if (c != '?') item += c;
    const size_t eq = AQuery.substr(begin, end - begin).find('=');
    TQueryItem q{begin, end, eq == std::string_view::npos ? eq : begin + eq, {}, {}};
    const size_t itemEq = item.find('=');
    if (itemEq != std::string::npos) {
      q.Name = PercentDecode(std::string_view(item).substr(0, itemEq));
      q.Value = PercentDecode(std::string_view(item).substr(itemEq + 1));
    }
    items.push_back(std::move(q));
    begin = end + 1;
  }
  return items;
}

bool IsSecretKey(std::string_view AName) {
  for (std::string_view key : KSecretKeys)
    if (SameTextAscii(AName, key)) return true;
  return false;
}

}  // namespace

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
  const std::string host = HostForURL(AHost);
  if (AExplicitHttp)
    return APort == 80 ? "http://" + host : "http://" + host + ":" + std::to_string(APort);
  return APort == 443 ? "https://" + host : "https://" + host + ":" + std::to_string(APort);
}

bool ParseInvitationLink(std::string_view ALink, TKVXInvitationLink& AResult) {
  AResult = TKVXInvitationLink();
  const TIdURI uri(WithSlashes(ALink));
  if (!SameTextAscii(uri.Protocol, "kvx")) return false;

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
  for (auto& item : SplitQuery(uri.Params)) {
    if (item.Eq == std::string::npos) continue;
    if (item.Name == "language") {
      if (!seen[std::size(KKeys)]) AResult.Language = LanguageFromLocaleName(item.Value);
      seen[std::size(KKeys)] = true;
      continue;
    }
    for (size_t k = 0; k < std::size(KKeys); ++k) {
      if (item.Name == KKeys[k].Name && !seen[k]) {
        AResult.*KKeys[k].Field = std::move(item.Value);
        seen[k] = true;
      }
    }
  }

  if (uri.Host.empty()) return false;
  AResult.ServerUrl = "https://" + uri.Host + (uri.Port.empty() ? "" : ":" + uri.Port) + uri.Path;
  return true;
}

std::string MaskInvitationLinkSecrets(std::string_view ALink) {
  const std::string link = WithSlashes(ALink);
  std::string out(ALink);
  // The query as the URI parser finds it: after the first '?', up to a bookmark.
  const size_t query = link.find('?');
  if (query != std::string::npos) {
    const size_t bookmark = std::min(link.find('#', query), link.size());
    const std::string_view params = std::string_view(link).substr(query + 1, bookmark - query - 1);
    // Right to left, so the positions still to come stay valid.
    const auto items = SplitQuery(params);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      if (it->Eq != std::string::npos && IsSecretKey(it->Name))
        out.replace(query + 1 + it->Eq + 1, it->End - it->Eq - 1, "***");
  }
  // The password of "scheme://user:password@host", which lies before the query.
  const size_t scheme = link.find("://");
  if (scheme != std::string::npos && scheme < query) {
    const size_t from = scheme + 3;
    const size_t authorityEnd = std::min(link.find_first_of("/?#", from), link.size());
    const size_t at = link.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= from) {
      const size_t colon = link.find(':', from);
      if (colon < at && colon > from) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  return out;
}

}  // namespace kvx
