/*
 * Parses and normalizes proxy text with string_view helpers. Entries are trimmed, lowered where
 * case does not matter, checked as host names or IPv4 with ports 1 to 65535, and joined with ';'.
 * The URL helpers share Authority and WithoutUserPart, so credentials are removed before anything
 * is logged or passed on.
 */
#include "comm/proxy/KVXProxyListText.h"

#include <charconv>
#include <vector>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXMisc.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {

namespace {

constexpr size_t CMaxHostLength = 253;

// Every byte up to and including space counts as blank, so control characters are trimmed too.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerAscii(c);
  return r;
}

bool IsWord(std::string_view s) {
  // A scheme or keyword of up to 16 ASCII letters and digits, e.g. "socks5"; it decides whether a
  // name may appear in a warning.
  if (s.empty() || s.size() > 16) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Host names and IPv4 addresses only: the list form cannot carry an IPv6 literal.
bool IsHost(std::string_view s) {
  // ':' is never allowed, which keeps IPv6 literals out; '_' is accepted.
  if (s.empty() || s.size() > CMaxHostLength || s.front() == '.' || s.front() == '-') return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '-' || c == '_'))
      return false;
  return true;
}

bool ParsePort(std::string_view s, int& APort) {
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be digits in range: "8080" passes, while "80x", "+80", "0", "" and "70000"
  // fail.
  if (ec != std::errc() || end != s.data() + s.size() || value < 1 || value > 65535) return false;
  APort = value;
  return true;
}

// "host[:port]" into "host:port"; false when either part is not usable.
bool HostPortEntry(std::string_view AText, int ADefaultPort, std::string& AEntry) {
  std::string_view host = AText;
  int port = ADefaultPort;
  // The first ':' splits the text, so "h:1:2" fails on port "1:2" and "h:" fails on an empty port;
  // without a colon ADefaultPort is used.
  if (const size_t colon = AText.find(':'); colon != std::string_view::npos) {
    host = AText.substr(0, colon);
    if (!ParsePort(AText.substr(colon + 1), port)) return false;
  }
  if (!IsHost(host)) return false;
  AEntry = std::string(host) + ":" + std::to_string(port);
  return true;
}

std::vector<std::string_view> SplitAny(std::string_view s, std::string_view ADelims) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The <= lets a trailing delimiter end on an empty part; empty parts are dropped, e.g. "a,,b,"
  // gives a and b.
  while (start <= s.size()) {
    const size_t end = s.find_first_of(ADelims, start);
    const std::string_view part =
        Trim(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// Masks of an "a.b.c.d/n" range whose prefix ends on an octet; empty otherwise.
std::string RangeMask(std::string_view AAddress, std::string_view ABits) {
  int bits = 0;
  const auto [end, ec] = std::from_chars(ABits.data(), ABits.data() + ABits.size(), bits);
  if (ec != std::errc() || end != ABits.data() + ABits.size() || bits % 8 != 0 || bits < 8 ||
      bits > 32)
    return {};
  const std::vector<std::string_view> octets = SplitAny(AAddress, ".");
  if (octets.size() != 4) return {};
  std::string mask;
  for (int i = 0; i < 4; ++i) {
    int v = 0;
    const auto [e, err] = std::from_chars(octets[i].data(), octets[i].data() + octets[i].size(), v);
    if (err != std::errc() || e != octets[i].data() + octets[i].size() || v < 0 || v > 255)
      return {};
    if (i < bits / 8) mask += (i ? "." : "") + std::to_string(v);
  }
  return bits == 32 ? mask : mask + ".*";
}

// Offsets of the authority ("user@host:port") in a URL: after "://", up to the path.
void Authority(std::string_view AURL, size_t& AStart, size_t& AEnd) {
  const size_t scheme = AURL.find("://");
  AStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  AEnd = AURL.find_first_of("/?#", AStart);
  if (AEnd == std::string_view::npos) AEnd = AURL.size();
}

std::string WithoutUserPart(std::string_view AURL, size_t AStart, size_t AEnd) {
  const std::string_view authority = AURL.substr(AStart, AEnd - AStart);
  // rfind takes the last '@', so a password that holds '@' is dropped whole.
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(AURL.substr(0, AEnd));
  return std::string(AURL.substr(0, AStart)) + std::string(authority.substr(at + 1));
}

}  // namespace

TKVXProxyEntryKind ProxyEntryFromUrl(std::string_view AValue, std::string& AEntry) {
  AEntry.clear();
  std::string_view rest = Trim(AValue);
  if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    const std::string name = Lower(rest.substr(0, scheme));
    if (name == "direct") return TKVXProxyEntryKind::pekDirect;
    if (name != "http") {
      if (IsWord(name)) AEntry = name;
      return TKVXProxyEntryKind::pekUnsupported;
    }
    rest.remove_prefix(scheme + 3);
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return HostPortEntry(rest, 80, AEntry) ? TKVXProxyEntryKind::pekProxy
                                         : TKVXProxyEntryKind::pekInvalid;
}

bool PacResultToProxyList(std::string_view AResult, std::string& AList) {
  AList.clear();
  // Items are read in order, and the first bare DIRECT returns true, keeping the earlier proxies:
  // "PROXY a:1; DIRECT; PROXY b:2" gives "a:1".
  for (const std::string_view item : SplitAny(AResult, ";")) {
    const size_t blank = item.find_first_of(" \t");
    const std::string keyword = Lower(item.substr(0, blank));
    const std::string_view value =
        blank == std::string_view::npos ? std::string_view() : Trim(item.substr(blank));
    if (keyword == "direct" && value.empty()) return true;
    std::string entry;
    // PROXY and HTTP are both taken as HTTP proxies with default port 80; a malformed address
    // falls through to the last branch.
    if ((keyword == "proxy" || keyword == "http") && HostPortEntry(value, 80, entry)) {
      AList += (AList.empty() ? "" : ";") + entry;
    } else if (IsWord(keyword) && keyword != "proxy" && keyword != "http" && keyword != "direct") {
      UtilsLogWarning(nullptr, "PAC result entry of kind %s skipped: not supported", keyword);
    } else {
      UtilsLogWarning(nullptr, "PAC result entry not usable (%s)", DescribeForLog(item));
    }
  }
  return !AList.empty();
}

std::string NoProxyToBypassList(std::string_view ANoProxy) {
  std::string list;
  const auto add = [&list](std::string_view AMask) {
    list += (list.empty() ? "" : ";") + std::string(AMask);
  };
  for (std::string_view item : SplitAny(ANoProxy, ", \t")) {
    if (item == "*") {
      add("*");
      continue;
    }
    if (const size_t slash = item.find('/'); slash != std::string_view::npos) {
      const std::string mask = RangeMask(item.substr(0, slash), item.substr(slash + 1));
      if (mask.empty())
        UtilsLogWarning(nullptr, "no_proxy entry skipped (%s)", DescribeForLog(item));
      else
        add(mask);
      continue;
    }
    // A leading "*." becomes ".", so "*.b.com" and ".b.com" both give "*.b.com;b.com"; a port such
    // as ":8080" is cut off next.
    if (item.size() > 1 && item.substr(0, 2) == "*.") item.remove_prefix(1);
    const bool subDomainsOnly = !item.empty() && item.front() == '.';
    if (subDomainsOnly) item.remove_prefix(1);
    item = item.substr(0, item.find(':'));
    if (!IsHost(item)) {
      UtilsLogWarning(nullptr, "no_proxy entry skipped (%s)", DescribeForLog(item));
      continue;
    }
    const std::string name(item);
    if (subDomainsOnly) {
      add("*." + name);
      add(name);
    } else if (name.find_first_not_of("0123456789.") == std::string::npos) {
      add(name);  // an address has no sub-domains
    } else {
      add(name);
      add("*." + name);
    }
  }
  return list;
}

bool MatchesMask(std::string_view AText, std::string_view AMask, bool AIgnoreCase) {
  const auto same = [AIgnoreCase](char a, char b) {
    return AIgnoreCase ? LowerAscii(a) == LowerAscii(b) : a == b;
  };
  // Greedy with one back-tracking point: linear in practice, never recursive.
  size_t t = 0, m = 0, starMask = std::string_view::npos, starText = 0;
  while (t < AText.size()) {
    if (m < AMask.size() && (AMask[m] == '?' || (AMask[m] != '*' && same(AMask[m], AText[t])))) {
      ++t;
      ++m;
    } else if (m < AMask.size() && AMask[m] == '*') {
      starMask = m++;
      starText = t;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (m < AMask.size() && AMask[m] == '*') ++m;
  return m == AMask.size();
}

std::string UrlForLog(std::string_view AURL) {
  size_t start, end;
  Authority(AURL, start, end);
  const size_t tail = AURL.find_first_of("?#", end);
  return WithoutUserPart(AURL, start, end) +
         std::string(AURL.substr(
             end, tail == std::string_view::npos ? std::string_view::npos : tail - end));
}

std::string UrlForPacScript(std::string_view AURL) {
  size_t start, end;
  Authority(AURL, start, end);
  const std::string scheme = Lower(AURL.substr(0, AURL.find("://")));
  if (scheme == "https" || scheme == "wss") return WithoutUserPart(AURL, start, end) + "/";
  return WithoutUserPart(AURL, start, end) + std::string(AURL.substr(end));
}

std::string DescribeForLog(std::string_view AText) {
  // At most the first 8 bytes are shown as hex; the text itself never reaches the log.
  const TKVXBytes head(AText.begin(), AText.begin() + std::min<size_t>(AText.size(), 8));
  return "len=" + std::to_string(AText.size()) +
         (head.empty() ? "" : " hex=" + BytesToHex(head, int(head.size()) - 1));
}

}  // namespace kvx
