// The proxy texts read from outside: desktop proxy lists, PAC results, proxy URLs from the
// environment or libproxy, and no_proxy values. Beyond "no crash" it demands that every entry a
// parser hands on parses back to itself, and that every bypass mask it makes bypasses its host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/proxy/KVXIEProxySettingImpl.h"
#include "comm/proxy/KVXProxyListText.h"

using namespace kvx;

namespace {

void Check(bool AOk) {
  if (!AOk) std::abort();
}

bool PlainHostPort(const std::string& AEntry) {
  const size_t colon = AEntry.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string port = AEntry.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int value = std::atoi(port.c_str());
  return value >= 1 && value <= 65535 &&
         AEntry.find_first_of(";= \t\r\n/@", 0) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::string host;
  int port = 0;
  TKVXIEProxySetting::ParseProxyList(input, "https", host, port);
  Check(host.find(';') == std::string::npos);

  std::string list;
  if (PacResultToProxyList(input, list) && !list.empty()) {
    std::string again, result;
    size_t start = 0;
    while (start <= list.size()) {
      const size_t end = std::min(list.find(';', start), list.size());
      const std::string entry = list.substr(start, end - start);
      Check(PlainHostPort(entry));
      result += "PROXY " + entry + "; ";
      start = end + 1;
    }
    Check(PacResultToProxyList(result, again) && again == list);
  }

  std::string entry;
  if (ProxyEntryFromUrl(input, entry) == TKVXProxyEntryKind::pekProxy) {
    Check(PlainHostPort(entry));
    std::string again;
    Check(ProxyEntryFromUrl(entry, again) == TKVXProxyEntryKind::pekProxy && again == entry);
  }

  const std::string masks = NoProxyToBypassList(input);
  size_t start = 0;
  while (!masks.empty() && start <= masks.size()) {
    const size_t end = std::min(masks.find(';', start), masks.size());
    const std::string mask = masks.substr(start, end - start);
    Check(!mask.empty() && mask.find_first_of(" \t,;:/") == std::string::npos);
    if (mask.find('*') == std::string::npos)
      Check(TKVXIEProxySetting::IsBypassed("http://" + mask + "/", masks));
    start = end + 1;
  }

  Check(MatchesMask(input, input, false));
  Check(MatchesMask(input, "*", false));
  UrlForLog(input);
  UrlForPacScript(input);
  return 0;
}
