/*
 * Holds process-wide hooks: log and bug-report objects behind one mutex, an atomic idle procedure,
 * and the id of the main thread. Setters swap under the mutex and getters hand out counted copies.
 * A caller therefore keeps a working hook even if it is replaced meanwhile.
 */
#include "foundation/KVXUtilsHooks.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/KVXException.h"

namespace kvx {
namespace {

// The hooks change only during start and exit, but reads come from every thread; a short lock
// keeps a replacement from racing with a copy.
struct THooks {
  std::mutex Lock;
  TKVXPtr<KVXUtilsLogHook> Log = MakeKVX<TKVXUtilsLogHook>();
  TKVXPtr<KVXUtilsbugReport> BugReport = MakeKVX<TKVXUtilsbugReport>();
};

THooks& Hooks() {
  static THooks hooks;  // constructed on first use, before any other unit needs it
  return hooks;
}

std::atomic<TKVXIdleProc> GIdleHook{nullptr};
std::thread::id GMainThreadId = std::this_thread::get_id();

}  // namespace

TKVXPtr<KVXUtilsLogHook> GlobalUtilsLog() {
  auto& h = Hooks();
  std::lock_guard lock(h.Lock);
  return h.Log;
}

void SetGlobalUtilsLog(TKVXPtr<KVXUtilsLogHook> AHook) {
  // A null hook is replaced by the default, so null is never stored. The old hook ends up in AHook
  // and is released after the lock.
  if (!AHook) AHook = MakeKVX<TKVXUtilsLogHook>();
  auto& h = Hooks();
  std::lock_guard lock(h.Lock);
  h.Log.Swap(AHook);
}

TKVXPtr<KVXUtilsbugReport> GlobalUtilsBugReport() {
  auto& h = Hooks();
  std::lock_guard lock(h.Lock);
  return h.BugReport;
}

void SetGlobalUtilsBugReport(TKVXPtr<KVXUtilsbugReport> AHook) {
  if (!AHook) AHook = MakeKVX<TKVXUtilsbugReport>();
  auto& h = Hooks();
  std::lock_guard lock(h.Lock);
  h.BugReport.Swap(AHook);
}

std::string FormatPointer(const void* p) {
  // Zero-padded upper-case hex, two digits per pointer byte: 0x1A0 on a 64-bit build gives
  // 00000000000001A0.
  return fmt::format("{:0{}X}", reinterpret_cast<uintptr_t>(p), sizeof(void*) * 2);
}

void UtilsAssertErrorHandler(std::string_view Message, std::string_view FileName, int LineNumber,
                             const void* ErrorAddr) {
  // Only the file name after the last slash or backslash is logged, e.g. X.cpp for
  // src/foundation/X.cpp.
  const size_t slash = FileName.find_last_of("\\/");
  const std::string_view file = slash == std::string_view::npos ? FileName : FileName.substr(slash + 1);
  GlobalUtilsLog()->LogError(nullptr, fmt::format("[ASSERT] {} (File: {}, Line: {}, Addr: 0x{})",
                                                  Message, file, LineNumber, FormatPointer(ErrorAddr)));
  throw EAbort();
}

bool IsMainThread() { return std::this_thread::get_id() == GMainThreadId; }
void MarkMainThread() { GMainThreadId = std::this_thread::get_id(); }

void SetGlobalIdleHook(TKVXIdleProc AProc) { GIdleHook.store(AProc); }
void CallGlobalIdleHook() {
  // Loaded once, so a hook cleared meanwhile is not called as null.
  if (auto proc = GIdleHook.load()) proc();
}

}  // namespace kvx
