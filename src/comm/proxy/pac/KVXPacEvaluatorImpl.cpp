// The engine is duktape, built into this library with the interrupt counter on, so that
// kvx_duk_exec_timeout_check below is called every 256k instructions (see cmake/KVXDuktape.cmake).
// The engine unwinds errors with longjmp: everything that may throw inside it runs under
// duk_safe_call, and no C++ object with a destructor is alive in a frame it may jump over.
#include "comm/proxy/pac/KVXPacEvaluator.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <duktape.h>

#include "comm/proxy/KVXProxyListText.h"
#include "comm/proxy/pac/KVXPacHelpers.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

// Everything one evaluation shares with the engine's callbacks: its heap udata.
struct TRun {
  size_t Cap = 0;
  size_t Used = 0;
  bool CapHit = false;
  IKVXClock* Clock = nullptr;
  int64_t Deadline = 0;
  bool TimedOut = false;
  const TKVXPacResolver* Resolver = nullptr;
  const std::string* Script = nullptr;
  const std::string* Url = nullptr;
  const std::string* Host = nullptr;
  char ErrorName[32] = {};
  int ErrorLine = 0;
};

// Each block carries its size in front, so the heap can be counted against the cap.
struct alignas(16) TBlockHeader {
  size_t Size;
};
constexpr size_t CHeader = sizeof(TBlockHeader);

void* HeapAlloc(void* AUdata, duk_size_t ASize) {
  auto* run = static_cast<TRun*>(AUdata);
  if (ASize > run->Cap - run->Used) {
    run->CapHit = true;
    return nullptr;
  }
  auto* block = static_cast<TBlockHeader*>(std::malloc(ASize + CHeader));
  if (!block) return nullptr;
  block->Size = ASize;
  run->Used += ASize;
  return reinterpret_cast<char*>(block) + CHeader;
}

void HeapFree(void* AUdata, void* APtr) {
  if (!APtr) return;
  auto* block = reinterpret_cast<TBlockHeader*>(static_cast<char*>(APtr) - CHeader);
  static_cast<TRun*>(AUdata)->Used -= block->Size;
  std::free(block);
}

void* HeapRealloc(void* AUdata, void* APtr, duk_size_t ASize) {
  if (!APtr) return HeapAlloc(AUdata, ASize);
  if (ASize == 0) {
    HeapFree(AUdata, APtr);
    return nullptr;
  }
  auto* run = static_cast<TRun*>(AUdata);
  auto* block = reinterpret_cast<TBlockHeader*>(static_cast<char*>(APtr) - CHeader);
  const size_t old = block->Size;
  if (ASize > old && ASize - old > run->Cap - run->Used) {
    run->CapHit = true;
    return nullptr;
  }
  auto* grown = static_cast<TBlockHeader*>(std::realloc(block, ASize + CHeader));
  if (!grown) return nullptr;
  grown->Size = ASize;
  run->Used = run->Used - old + ASize;
  return reinterpret_cast<char*>(grown) + CHeader;
}

// Only reached for an error outside every protected call, which this unit never makes.
void HeapFatal(void*, const char*) {
  UtilsLogError(nullptr, "PAC engine fatal error");
  std::abort();
}

TRun& PacRunOf(duk_context* ctx) {
  duk_memory_functions functions{};
  duk_get_memory_functions(ctx, &functions);
  return *static_cast<TRun*>(functions.udata);
}

// Milliseconds left of the run's time limit; 0 (and the run out of time) once it has passed.
int PacMsLeft(TRun& ARun) {
  if (ARun.TimedOut) return 0;
  const int64_t left = ARun.Deadline - ARun.Clock->Ticks();
  if (left <= 0) {
    ARun.TimedOut = true;
    return 0;
  }
  return int(std::min<int64_t>(left * 1000 / ARun.Clock->Frequency() + 1, INT32_MAX));
}

// The lookup, C++ objects and all, in a frame of its own that the engine never jumps over.
bool ResolveForScript(TRun& ARun, const char* AHost, size_t ALength, int ALeftMs, char* AText,
                      size_t ATextSize) noexcept {
  try {
    const std::optional<std::string> address =
        (*ARun.Resolver)(std::string(AHost, ALength), ALeftMs);
    if (!address || address->empty() || address->size() >= ATextSize) return false;
    std::memcpy(AText, address->data(), address->size());
    AText[address->size()] = '\0';
    return true;
  } catch (...) {
    return false;
  }
}

// dnsResolve(host): the first IPv4 address of the host, or null. Past the time limit it
// refuses (a RangeError the time-out check keeps raising), and a lookup waits at most what is
// left of it.
duk_ret_t NativeDnsResolve(duk_context* ctx) {
  TRun& run = PacRunOf(ctx);
  if (PacMsLeft(run) == 0) return duk_range_error(ctx, "dnsResolve refused: time limit");
  duk_size_t length = 0;
  const char* host = duk_safe_to_lstring(ctx, 0, &length);
  char text[INET6_ADDRSTRLEN] = {};
  bool found = false;
  if (length > 0 && length <= 253 && std::strlen(host) == length)
    found = ResolveForScript(run, host, length, PacMsLeft(run), text, sizeof text);
  if (PacMsLeft(run) == 0) return duk_range_error(ctx, "dnsResolve refused: time limit");
  if (found)
    duk_push_string(ctx, text);
  else
    duk_push_null(ctx);
  return 1;
}

// myIpAddress(): the first IPv4 address of an interface that is up and no loopback.
duk_ret_t NativeMyIpAddress(duk_context* ctx) {
  char text[INET_ADDRSTRLEN] = "127.0.0.1";
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
          (i->ifa_flags & IFF_LOOPBACK))
        continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) break;
    }
    ::freeifaddrs(list);
  }
  duk_push_string(ctx, text);
  return 1;
}

// shExpMatch(str, shexp): the whole text against a '*' and '?' mask, case-sensitive.
duk_ret_t NativeShExpMatch(duk_context* ctx) {
  duk_size_t textLength = 0, maskLength = 0;
  const char* text = duk_safe_to_lstring(ctx, 0, &textLength);
  const char* mask = duk_safe_to_lstring(ctx, 1, &maskLength);
  duk_push_boolean(ctx, MatchesMask(std::string_view(text, textLength),
                                    std::string_view(mask, maskLength), false));
  return 1;
}

void PutNative(duk_context* ctx, const char* AName, duk_c_function AFunction, duk_idx_t AArgs) {
  duk_push_c_function(ctx, AFunction, AArgs);
  duk_put_prop_string(ctx, -2, AName);
}

void RunSource(duk_context* ctx, const char* AText, size_t ALength, const char* AFileName) {
  duk_push_lstring(ctx, AText, ALength);
  duk_push_string(ctx, AFileName);
  duk_compile(ctx, 0);
  duk_call(ctx, 0);
  duk_pop(ctx);
}

// Leaves the script's answer, as a string, on the stack.
duk_ret_t Evaluate(duk_context* ctx, void* AUdata) {
  const auto* run = static_cast<const TRun*>(AUdata);
  duk_push_global_object(ctx);
  duk_del_prop_string(ctx, -1, "Duktape");  // the engine's own object has no place in a script
  PutNative(ctx, "dnsResolve", NativeDnsResolve, 1);
  PutNative(ctx, "myIpAddress", NativeMyIpAddress, 0);
  PutNative(ctx, "shExpMatch", NativeShExpMatch, 2);
  duk_pop(ctx);
  RunSource(ctx, CPacHelpersScript.data(), CPacHelpersScript.size(), "pac-helpers");
  RunSource(ctx, run->Script->data(), run->Script->size(), "proxy.pac");
  duk_get_global_string(ctx, "FindProxyForURL");
  duk_require_function(ctx, -1);
  duk_push_lstring(ctx, run->Url->data(), run->Url->size());
  duk_push_lstring(ctx, run->Host->data(), run->Host->size());
  duk_call(ctx, 2);
  duk_to_string(ctx, -1);
  return 1;
}

// The error's class and line, for a log line that must not carry the script's text.
duk_ret_t DescribeError(duk_context* ctx, void* AUdata) {
  auto* run = static_cast<TRun*>(AUdata);
  if (!duk_is_error(ctx, -1)) return 0;
  duk_get_prop_string(ctx, -1, "name");
  duk_size_t length = 0;
  const char* name = duk_get_lstring(ctx, -1, &length);
  for (size_t i = 0; name && i < length && i + 1 < sizeof run->ErrorName; ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) break;
    run->ErrorName[i] = c;
  }
  duk_pop(ctx);
  duk_get_prop_string(ctx, -1, "lineNumber");
  run->ErrorLine = int(duk_get_int(ctx, -1));
  duk_pop(ctx);
  return 0;
}

class TKVXPacEvaluator : public TKVXInterfacedObject, public IKVXPacEvaluator {
 public:
  explicit TKVXPacEvaluator(TKVXPacLimits ALimits) : FLimits(std::move(ALimits)) {
    if (!FLimits.Clock) FLimits.Clock = GlobalSystemClock();
    if (!FLimits.Resolver) FLimits.Resolver = &SystemPacResolve;
  }

  TKVXPacOutcome FindProxyForURL(const std::string& AScript, const std::string& AURL,
                                 const std::string& AHost, std::string& AResult) override {
    AResult.clear();
    TRun run;
    run.Cap = FLimits.MaxHeapBytes;
    run.Clock = FLimits.Clock.get();
    run.Deadline =
        run.Clock->Ticks() + int64_t(FLimits.TimeLimitMs) * run.Clock->Frequency() / 1000;
    run.Script = &AScript;
    run.Url = &AURL;
    run.Host = &AHost;
    run.Resolver = &FLimits.Resolver;
    duk_context* ctx = duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, &run, HeapFatal);
    if (!ctx) {
      UtilsLogError(this, "PAC engine could not start (heap cap %d bytes)", int(run.Cap));
      return TKVXPacOutcome::poOutOfMemory;
    }
    TKVXPacOutcome outcome = TKVXPacOutcome::poOk;
    if (duk_safe_call(ctx, Evaluate, &run, 0, 1) == DUK_EXEC_SUCCESS) {
      duk_size_t length = 0;
      const char* text = duk_get_lstring(ctx, -1, &length);
      if (text) AResult.assign(text, length);
    } else {
      outcome = run.TimedOut ? TKVXPacOutcome::poTimeout
                : run.CapHit ? TKVXPacOutcome::poOutOfMemory
                             : TKVXPacOutcome::poScriptError;
      if (outcome == TKVXPacOutcome::poScriptError) duk_safe_call(ctx, DescribeError, &run, 0, 0);
    }
    duk_destroy_heap(ctx);
    Report(outcome, run, AScript.size());
    return outcome;
  }

 private:
  void Report(TKVXPacOutcome AOutcome, const TRun& ARun, size_t AScriptSize) {
    switch (AOutcome) {
      case TKVXPacOutcome::poOk:
        return;
      case TKVXPacOutcome::poTimeout:
        UtilsLogWarning(this, "PAC script stopped after %d ms (script len=%d)", FLimits.TimeLimitMs,
                        int(AScriptSize));
        return;
      case TKVXPacOutcome::poOutOfMemory:
        UtilsLogWarning(this, "PAC script stopped at its heap cap of %d bytes (script len=%d)",
                        int(ARun.Cap), int(AScriptSize));
        return;
      case TKVXPacOutcome::poScriptError:
        UtilsLogWarning(this, "PAC script failed: %s at line %d (script len=%d)",
                        ARun.ErrorName[0] ? ARun.ErrorName : "a thrown value", ARun.ErrorLine,
                        int(AScriptSize));
        return;
    }
  }

  TKVXPacLimits FLimits;
};

}  // namespace

std::optional<std::string> SystemPacResolve(const std::string& AHost, int AMaxWaitMs) {
  struct TLookup {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    std::optional<std::string> Address;
  };
  auto lookup = std::make_shared<TLookup>();
  std::thread([lookup, AHost] {
    std::optional<std::string> address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(AHost.c_str(), nullptr, &hints, &list) == 0 && list) {
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) address = text;
    }
    if (list) ::freeaddrinfo(list);
    std::lock_guard lock(lookup->Lock);
    lookup->Address = std::move(address);
    lookup->Finished = true;
    lookup->Done.notify_all();
  }).detach();
  std::unique_lock lock(lookup->Lock);
  if (!lookup->Done.wait_for(lock, std::chrono::milliseconds(std::max(AMaxWaitMs, 0)),
                             [&] { return lookup->Finished; }))
    return std::nullopt;
  return lookup->Address;
}

TKVXPtr<IKVXPacEvaluator> NewPacEvaluator(TKVXPacLimits ALimits) {
  return MakeKVX<TKVXPacEvaluator>(std::move(ALimits));
}

}  // namespace kvx

// Called by the engine between instructions; once a run is out of time it stays so, and the
// engine keeps raising the error until the script has left every try block.
extern "C" int kvx_duk_exec_timeout_check(void* udata) {
  auto* run = static_cast<kvx::TRun*>(udata);
  if (!run->TimedOut && run->Clock->Ticks() >= run->Deadline) run->TimedOut = true;
  return run->TimedOut ? 1 : 0;
}
