#include "foundation/reports/KVXUtilsHooks.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// The hooks change only during start and exit while every thread reads them on each log call,
// so reads are one atomic load. A replaced hook is kept alive for the rest of the process: a
// reader may still be using the old one, and only a handful are ever installed.
template <class T>
class THookSlot {
 public:
  explicit THookSlot(TKVXPtr<T> initial) { Set(std::move(initial)); }
  TKVXPtr<T> Get() const { return TKVXPtr<T>(FCurrent.load(std::memory_order_acquire)); }
  void Set(TKVXPtr<T> hook) {
    std::lock_guard lock(FLock);
    FCurrent.store(hook.get(), std::memory_order_release);
    FKept.push_back(std::move(hook));
  }

 private:
  std::atomic<T*> FCurrent{nullptr};
  std::mutex FLock;
  std::vector<TKVXPtr<T>> FKept;
};

// Never destroyed: threads that outlive main (a log writer still draining) keep logging.
THookSlot<KVXUtilsLogHook>& LogSlot() {
  static auto* slot = new THookSlot<KVXUtilsLogHook>(MakeKVX<TKVXUtilsLogHook>());
  return *slot;
}
THookSlot<KVXUtilsbugReport>& BugReportSlot() {
  static auto* slot = new THookSlot<KVXUtilsbugReport>(MakeKVX<TKVXUtilsbugReport>());
  return *slot;
}

std::atomic<TKVXIdleProc> GIdleHook{nullptr};
std::thread::id GMainThreadId = std::this_thread::get_id();

}  // namespace

TKVXPtr<KVXUtilsLogHook> GlobalUtilsLog() { return LogSlot().Get(); }

void SetGlobalUtilsLog(TKVXPtr<KVXUtilsLogHook> AHook) {
  LogSlot().Set(AHook ? std::move(AHook) : MakeKVX<TKVXUtilsLogHook>());
}

TKVXPtr<KVXUtilsbugReport> GlobalUtilsBugReport() { return BugReportSlot().Get(); }

void SetGlobalUtilsBugReport(TKVXPtr<KVXUtilsbugReport> AHook) {
  BugReportSlot().Set(AHook ? std::move(AHook) : MakeKVX<TKVXUtilsbugReport>());
}

std::string FormatPointer(const void* p) {
  return fmt::format("{:0{}X}", reinterpret_cast<uintptr_t>(p), sizeof(void*) * 2);
}

void UtilsAssertLogged(std::string_view Message, std::string_view FileName, int LineNumber,
                       const void* ErrorAddr) noexcept {
  try {
    const size_t slash = FileName.find_last_of("\\/");
    const std::string_view file =
        slash == std::string_view::npos ? FileName : FileName.substr(slash + 1);
    GlobalUtilsLog()->LogError(
        nullptr, fmt::format("[ASSERT] {} (File: {}, Line: {}, Addr: 0x{})", Message, file,
                             LineNumber, FormatPointer(ErrorAddr)));
  } catch (...) {
    // the line is lost; the caller still goes on
  }
}

void UtilsAssertErrorHandler(std::string_view Message, std::string_view FileName, int LineNumber,
                             const void* ErrorAddr) {
  UtilsAssertLogged(Message, FileName, LineNumber, ErrorAddr);
  throw EAbort();
}

void RunWithoutRaising(TKVXLogSelf ASelf, std::string_view AWhat,
                       const std::function<void()>& AProc) noexcept {
  try {
    AProc();
  } catch (const EAbort&) {
    // a failed assertion: its line is in the log already
  } catch (const std::exception& e) {
    try {
      GlobalUtilsLog()->LogError(ASelf, e, AWhat);
    } catch (...) {
    }
  } catch (...) {
    try {
      GlobalUtilsLog()->LogError(ASelf, std::string("Unknown exception: ") + std::string(AWhat));
    } catch (...) {
    }
  }
}

bool IsMainThread() { return std::this_thread::get_id() == GMainThreadId; }
void MarkMainThread() { GMainThreadId = std::this_thread::get_id(); }

void SetGlobalIdleHook(TKVXIdleProc AProc) { GIdleHook.store(AProc); }
void CallGlobalIdleHook() {
  if (auto proc = GIdleHook.load()) proc();
}

}  // namespace kvx
