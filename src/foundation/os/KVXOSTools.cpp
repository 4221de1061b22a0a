#include "foundation/os/KVXOSTools.h"

#include <malloc.h>
#include <sys/utsname.h>

#include <fstream>
#include <mutex>

namespace kvx {
namespace {

struct TOSToolsGlobals {
  std::mutex Lock;
  TKVXPtr<IKVXOSWinTools> WinTools = MakeKVX<TEmptyOSWinTools>();
};

TOSToolsGlobals& Globals() {
  static TOSToolsGlobals globals;
  return globals;
}

}  // namespace

TKVXPtr<IKVXOSWinTools> GlobalOSWinTools() {
  auto& g = Globals();
  std::lock_guard lock(g.Lock);
  return g.WinTools;
}

void SetGlobalOSWinTools(TKVXPtr<IKVXOSWinTools> ATools) {
  if (!ATools) ATools = MakeKVX<TEmptyOSWinTools>();
  auto& g = Globals();
  std::lock_guard lock(g.Lock);
  g.WinTools.Swap(ATools);
}

TKVXPtr<IKVXObserverList> SysEventObservers() {
  static const TKVXPtr<IKVXObserverList> observers = NewObserverList();
  return observers;
}

std::string OSVersionText(const std::string& AOsReleaseFile) {
  std::string pretty;
  std::ifstream in(AOsReleaseFile);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      pretty = line.substr(12);
      if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"')
        pretty = pretty.substr(1, pretty.size() - 2);
    }
  utsname u{};
  if (::uname(&u) == 0) pretty += (pretty.empty() ? "" : " ") + std::string(u.release);
  return pretty;
}

void KeepLargeBlocksInHeap() {
  // Above the largest frame in flight (a 1080p I420 frame is 3 MB), below what a long meeting
  // could leave unused at the top of the heap.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace kvx
