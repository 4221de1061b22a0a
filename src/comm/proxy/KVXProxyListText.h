#pragma once
// The texts proxy detection reads from outside (proxy variables, libproxy's answers, the result
// of a PAC script) turned into the one list form the decision logic takes: "host:port" entries
// separated by ';', empty for a direct connection. Every routine is pure; any thread.

#include <string>
#include <string_view>

namespace kvx {

enum class TKVXProxyEntryKind { pekProxy, pekDirect, pekUnsupported, pekInvalid };

// One proxy written as a URL ("http://[user:password@]host[:port][/]", "host:port",
// "direct://"). For pekProxy AEntry is "host:port" (port 80 when absent); the user part is
// dropped and never copied anywhere. For pekUnsupported AEntry is the scheme, when it is a plain
// word, for the warning.
TKVXProxyEntryKind ProxyEntryFromUrl(std::string_view AValue, std::string& AEntry);

// The list of a PAC result ("PROXY a:1; PROXY b:2; DIRECT" gives "a:1;b:2", "DIRECT" gives "").
// Entries after a DIRECT are dropped; SOCKS and other kinds are skipped with a warning. False
// when the result names neither a usable proxy nor DIRECT.
bool PacResultToProxyList(std::string_view AResult, std::string& AList);

// A no_proxy value ("a.com,.b.com,10.0.0.0/8,*") as host masks ("a.com;*.a.com;*.b.com;b.com;
// 10.*;*"). A name covers its sub-domains; ports are ignored; address ranges are kept when their
// prefix ends on an octet; anything else is skipped with a warning.
std::string NoProxyToBypassList(std::string_view ANoProxy);

// A file-name style mask: '*' any run of characters, '?' exactly one.
bool MatchesMask(std::string_view AText, std::string_view AMask, bool AIgnoreCase);

// AURL without its user part, query and fragment, for log lines.
std::string UrlForLog(std::string_view AURL);
// AURL as a PAC script may see it: without its user part, and for https and wss reduced to
// scheme, host and port, so that paths and queries of secure requests never reach the script.
std::string UrlForPacScript(std::string_view AURL);

// "len=N hex=…" of the first bytes of a text from outside, for warnings that must not carry it.
std::string DescribeForLog(std::string_view AText);

}  // namespace kvx
