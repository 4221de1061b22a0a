// POP names come from the server: a name the rule accepts, put into the ping's URL, must parse
// back to that very host[:port] with the ping page as its path, and the port the downloader reads
// from it must be the name's own, so no name can send the request to another host or page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/text/KVXUrlBase.h"
#include "meeting/pops/KVXPopsEvaluatorImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  if (!kvx::TKVXPopsEvaluator::IsAcceptablePopName(name)) return 0;
  const kvx::TIdURI uri("https://" + name + "/ping.html");
  if (uri.Protocol != "https" || !uri.Username.empty() || !uri.Password.empty()) std::abort();
  if (uri.Path != "/" || uri.Document != "ping.html" || !uri.Params.empty() ||
      !uri.Bookmark.empty())
    std::abort();
  if (uri.Host.empty()) std::abort();
  if (kvx::HostForURL(uri.Host) + (uri.Port.empty() ? "" : ":" + uri.Port) != name) std::abort();
  if (!uri.Port.empty()) {
    int port = 0;
    for (char c : uri.Port) {
      if (c < '0' || c > '9') std::abort();
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) std::abort();
  }
  return 0;
}
