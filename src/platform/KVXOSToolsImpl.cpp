/*
 * Implements the Linux OS tools. System events come from one process-wide logind watcher:
 * registering an observer starts it, removing the last observer stops it, and its own thread turns
 * logind's sleep and lock signals into main-loop tasks that notify the shared observer list.
 * Keep-screen-on is a screen-saver inhibition held on a session-bus connection that each object
 * opens on enabling and closes on disabling or destruction. The remaining queries read the host
 * name, sysfs, procfs and descriptor flags directly.
 */
#include "platform/KVXOSToolsImpl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "foundation/reports/KVXUtilsHooks.h"
#include "platform/KVXSdBusHandles.h"

namespace fs = std::filesystem;

namespace kvx {
namespace {

constexpr const char* ScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* ScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* ScreenSaverInterface = "org.freedesktop.ScreenSaver";
// Limit on each session-bus method call, in microseconds (3 s), so a hanging screen-saver service
// cannot hold the caller for long.
constexpr uint64_t CallTimeoutUsec = 3'000'000;

// One line per bus that cannot be reached, however often it is tried.
void LogNoBusOnce(const std::string& AWhat, const std::string& AAddress, int AError) {
  // Function-local statics are shared by every caller. The mutex guards only the set, and the
  // warning is written after it is released. AError is a negative errno, as sd-bus returns errors,
  // hence -AError.
  static std::mutex lock;
  static std::set<std::string> logged;
  {
    std::lock_guard guard(lock);
    if (!logged.insert(AWhat + "|" + AAddress).second) return;
  }
  UtilsLogWarning(nullptr, "%s bus %s not available (%s): %s", AWhat,
                  AAddress.empty() ? std::string("(default)") : AAddress, std::strerror(-AError),
                  AWhat == "System" ? "no sleep, resume or lock events"
                                    : "the screen may turn off during a meeting");
}

// Runs on the watcher thread, so it neither logs nor notifies there: both happen in a task that
// the main loop runs, where observers are called.
void Broadcast(const TKVXPtr<IKVXMainLoop>& ALoop, TKVXSystemEventType AType) {
  static constexpr const char* names[] = {"stSuspend", "stResume", "stLock"};
  ALoop->Queue([AType] {
    UtilsLogInfo(nullptr, "Broadcast SystemEvent %s", names[static_cast<uint8_t>(AType)]);
    SysEventObservers()->Update(TKVXPtr<IKVXInterface>(MakeKVX<TKVXSystemEventParam>(AType)));
  });
}

// Listens to logind on a thread of its own; the bus connection is used by that thread only.
class TLogindWatcher {
 public:
  // Takes over ABus. The eventfd is Run's stop signal; if it cannot be made, FStopFd is negative
  // and Start refuses.
  TLogindWatcher(sd_bus* ABus, TKVXPtr<IKVXMainLoop> ALoop)
      : FBus(ABus), FLoop(std::move(ALoop)), FStopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  // Wakes Run through the eventfd and joins it before the slots and the bus are released, because
  // only that thread uses the bus. Without a running thread (Start failed or was never called) it
  // only releases.
  ~TLogindWatcher() {
    if (FThread.joinable()) {
      const uint64_t one = 1;
      (void)!::write(FStopFd, &one, sizeof one);
      FThread.join();
    }
    sd_bus_slot_unref(FSleepSlot);
    sd_bus_slot_unref(FLockSlot);
    sd_bus_flush_close_unref(FBus);
    if (FStopFd >= 0) ::close(FStopFd);
  }

  bool Start() {
    if (FStopFd < 0) return false;
    int r = sd_bus_match_signal(FBus, &FSleepSlot, LogindService, LogindPath, LogindManager,
                                "PrepareForSleep", &TLogindWatcher::OnPrepareForSleep, this);
    if (r < 0) {
      UtilsLogWarning(nullptr, "Cannot watch PrepareForSleep: %s", std::strerror(-r));
      return false;
    }
    // A missing session or a failed Lock match still lets the watcher run for sleep and resume.
    const std::string session = LogindOwnSessionPath(FBus);
    if (session.empty()) {
      UtilsLogWarning(nullptr, "No login session found: no lock events");
    } else if ((r = sd_bus_match_signal(FBus, &FLockSlot, LogindService, session.c_str(),
                                        LogindSession, "Lock", &TLogindWatcher::OnLock, this)) <
               0) {
      UtilsLogWarning(nullptr, "Cannot watch Lock of %s: %s", session, std::strerror(-r));
    }
    // The thread starts only after the matches are in place, so it never races with their setup.
    FThread = std::thread([this] { Run(); });
    return true;
  }

 private:
  void Run() {
    for (;;) {
      // sd_bus_process returns above zero after handling something, so the loop processes again
      // before waiting. Zero means nothing is pending, and the loop polls the bus descriptor and
      // the stop eventfd.
      int r = sd_bus_process(FBus, nullptr);
      if (r < 0) {
        UtilsLogWarning(nullptr, "System bus connection lost (%s): no more system events",
                        std::strerror(-r));
        return;
      }
      if (r > 0) continue;
      pollfd fds[2] = {{sd_bus_get_fd(FBus), short(sd_bus_get_events(FBus)), 0},
                       {FStopFd, POLLIN, 0}};
      // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC deadline in microseconds, with
      // UINT64_MAX meaning none, which makes poll wait without limit. The rest is rounded up so
      // poll does not wake just before the deadline: a deadline of 2,500,100 µs at now 2,000,000
      // µs gives (500,100 + 999) / 1000 = 501 ms. A passed deadline gives 0.
      uint64_t timeoutUsec = UINT64_MAX;
      sd_bus_get_timeout(FBus, &timeoutUsec);
      int timeoutMs = -1;
      if (timeoutUsec != UINT64_MAX) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const uint64_t nowUsec = uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
        timeoutMs = timeoutUsec <= nowUsec
                        ? 0
                        : int(std::min<uint64_t>((timeoutUsec - nowUsec + 999) / 1000, INT_MAX));
      }
      // A poll failure other than an interrupted call ends the thread. A readable stop eventfd is
      // the destructor asking it to end.
      if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) return;
    }
  }

  static int OnPrepareForSleep(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<TLogindWatcher*>(userdata);
    int start = 0;
    // logind sends true before sleeping and false after waking; a message that cannot be read is
    // dropped.
    if (sd_bus_message_read(m, "b", &start) < 0) return 0;
    Broadcast(self->FLoop, start ? TKVXSystemEventType::stSuspend : TKVXSystemEventType::stResume);
    return 0;
  }

  static int OnLock(sd_bus_message*, void* userdata, sd_bus_error*) {
    Broadcast(static_cast<TLogindWatcher*>(userdata)->FLoop, TKVXSystemEventType::stLock);
    return 0;
  }

  sd_bus* FBus;
  TKVXPtr<IKVXMainLoop> FLoop;
  int FStopFd;
  sd_bus_slot* FSleepSlot = nullptr;
  sd_bus_slot* FLockSlot = nullptr;
  std::thread FThread;
};

// One watcher per process, shared by every OS tools object like the observer list it feeds.
struct TWatcherState {
  std::mutex Lock;
  std::unique_ptr<TLogindWatcher> Watcher;
  bool Started = false;  // also true when the bus was missing: nothing to stop
};

// Function-local static, built on first use and shared by all objects.
TWatcherState& WatcherState() {
  static TWatcherState state;
  return state;
}

}  // namespace

TKVXOSTools::TKVXOSTools(TKVXOSToolsOptions AOptions) : FOptions(std::move(AOptions)) {
  if (!FOptions.MainLoop) FOptions.MainLoop = GlobalMainLoop();
}

TKVXOSTools::~TKVXOSTools() { DisableKeepScreenOn(); }

std::string TKVXOSTools::PlatformName() { return "Linux"; }

std::string TKVXOSTools::GetSystemId() {
  char name[HOST_NAME_MAX + 1] = {};
  // The buffer is zeroed and gethostname gets one byte less, so the last byte stays a terminator
  // even when the name is truncated.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

void TKVXOSTools::RegisterSysEvents(const TKVXPtr<IKVXObserver>& ASysObserver) {
  SysEventObservers()->Add(ASysObserver);
  // StartSleepNotification returns at once when already started, so every registration may call
  // it.
  if (SysEventObservers()->Count() >= 1) StartSleepNotification();
}

void TKVXOSTools::UnRegisterSysEvents(const TKVXPtr<IKVXObserver>& ASysObserver) {
  SysEventObservers()->Remove(ASysObserver);
  // Stops only when the last observer leaves; the list is shared by all OS tools objects.
  if (SysEventObservers()->Count() == 0) StopSleepNotification();
}

bool TKVXOSTools::SleepNotificationActive() {
  auto& state = WatcherState();
  std::lock_guard lock(state.Lock);
  return state.Watcher != nullptr;
}

void TKVXOSTools::StartSleepNotification() {
  auto& state = WatcherState();
  std::lock_guard lock(state.Lock);
  if (state.Started) return;
  GlobalUtilsLog()->LogDebug(this, "RegisterSleepNotification");
  // Set before the bus is opened, so a missing bus is tried and logged once rather than at each
  // registration; only a Stop resets it and allows another try.
  state.Started = true;
  sd_bus* bus = nullptr;
  const int r = OpenSdBus(FOptions.SystemBusAddress, true, &bus);
  if (r < 0) {
    LogNoBusOnce("System", FOptions.SystemBusAddress, r);
    return;
  }
  auto watcher = std::make_unique<TLogindWatcher>(bus, FOptions.MainLoop);
  // When Start fails, the watcher is destroyed here, which closes the bus. Started stays true, so
  // SleepNotificationActive reports false until a Stop and a new start.
  if (watcher->Start()) state.Watcher = std::move(watcher);
}

void TKVXOSTools::StopSleepNotification() {
  std::unique_ptr<TLogindWatcher> watcher;
  {
    auto& state = WatcherState();
    std::lock_guard lock(state.Lock);
    if (!state.Started) return;
    GlobalUtilsLog()->LogDebug(this, "UnRegisterSleepNotification");
    state.Started = false;
    watcher = std::move(state.Watcher);
  }
  // Joined outside the lock: the watcher's last callback may still be logging.
  watcher.reset();
}

void TKVXOSTools::EnableKeepScreenOn() {
  std::lock_guard lock(FScreenLock);
  if (FInhibited) return;
  // The session bus is opened on first use and kept only while an inhibition holds.
  if (!FSessionBus) {
    const int r = OpenSdBus(FOptions.SessionBusAddress, false, &FSessionBus);
    if (r < 0) {
      FSessionBus = nullptr;
      LogNoBusOnce("Session", FOptions.SessionBusAddress, r);
      return;
    }
    sd_bus_set_method_call_timeout(FSessionBus, CallTimeoutUsec);
  }
  std::error_code ec;
  // The executable's file name without extension names the inhibiting application, e.g.
  // "/opt/app/bin/meeting" gives "meeting". When the link cannot be read, "client" is used.
  const std::string app = fs::read_symlink("/proc/self/exe", ec).stem().string();
  TSdBusError error;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(FSessionBus, ScreenSaverService, ScreenSaverPath, ScreenSaverInterface,
                             "Inhibit", error.Get(), &reply, "ss",
                             app.empty() ? "client" : app.c_str(), "In a meeting");
  const TSdBusMessage owned(reply);
  uint32_t cookie = 0;
  // The reply carries the cookie that UnInhibit needs later; a call or read failure leaves
  // FInhibited false.
  if (r >= 0) r = sd_bus_message_read(reply, "u", &cookie);
  if (r < 0) {
    UtilsLogWarning(this, "Screen saver inhibition failed: %s",
                    error.Message() ? error.Message() : std::strerror(-r));
  } else {
    FInhibitCookie = cookie;
    FInhibited = true;
    GlobalUtilsLog()->LogDebug(this, "Screen saver inhibited");
  }
  // sd_bus_flush_close_unref returns null, so a failed attempt leaves no connection and the next
  // Enable opens a fresh one.
  if (!FInhibited) FSessionBus = sd_bus_flush_close_unref(FSessionBus);
}

void TKVXOSTools::DisableKeepScreenOn() {
  std::lock_guard lock(FScreenLock);
  // Also reached from the destructor; without an inhibition nothing is called.
  if (!FInhibited) return;
  TSdBusError error;
  const int r =
      sd_bus_call_method(FSessionBus, ScreenSaverService, ScreenSaverPath, ScreenSaverInterface,
                         "UnInhibit", error.Get(), nullptr, "u", FInhibitCookie);
  if (r < 0)
    UtilsLogWarning(this, "Screen saver release failed: %s",
                    error.Message() ? error.Message() : std::strerror(-r));
  // The state is cleared even when UnInhibit failed, so a later Enable starts over.
  FInhibited = false;
  FInhibitCookie = 0;
  // Closing the connection also ends an inhibition the call could not release.
  FSessionBus = sd_bus_flush_close_unref(FSessionBus);
}

bool TKVXOSTools::IsCapsLockOn() {
  // The keyboard LEDs show the lock state without a display connection.
  std::error_code ec;
  for (fs::directory_iterator it("/sys/class/leds", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 9 || name.compare(name.size() - 9, 9, "::capslock") != 0) continue;
    std::ifstream in(it->path() / "brightness");
    int brightness = 0;
    // Any brightness above zero counts as lit; an unreadable file counts as off, and the search
    // goes on.
    if (in >> brightness && brightness > 0) return true;
  }
  return false;
}

bool TKVXOSTools::TouchScreenEnabled() {
  // A direct-input device (INPUT_PROP_DIRECT) reporting absolute axes is a touch screen.
  std::ifstream in("/proc/bus/input/devices");
  std::string line;
  bool direct = false, absolute = false;
  // Bitmaps are printed as blank-separated hexadecimal words, highest first, and only the last
  // word, which holds the lowest bits, is parsed. For "B: EV=b" the word is "b", and 0xb & 0x8 is
  // set.
  const auto hexWord = [](const std::string& l, const char* key) -> unsigned long {
    const size_t at = l.find(key);
    if (at == std::string::npos) return 0;
    std::string words = l.substr(at + std::strlen(key));
    const size_t lastSpace = words.find_last_of(' ');
    return std::strtoul(words.substr(lastSpace == std::string::npos ? 0 : lastSpace + 1).c_str(),
                        nullptr, 16);
  };
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (direct && absolute) return true;
      direct = absolute = false;
    } else if (line.rfind("B: PROP=", 0) == 0) {
      // Bit 1 of PROP (0x2) is INPUT_PROP_DIRECT; bit 3 of EV (0x8) is EV_ABS.
      direct = (hexWord(line, "PROP=") & 0x2) != 0;
    } else if (line.rfind("B: EV=", 0) == 0) {
      absolute = (hexWord(line, "EV=") & 0x8) != 0;
    }
  }
  // Covers a last block with no empty line after it.
  return direct && absolute;
}

void TKVXOSTools::GetStandardOutputs(TKVXHandle& AOutput, TKVXHandle& AError) {
  // F_GETFD fails only for a descriptor that is not open, so a closed standard stream gives
  // KVXInvalidHandle.
  AOutput = ::fcntl(STDOUT_FILENO, F_GETFD) != -1 ? STDOUT_FILENO : KVXInvalidHandle;
  AError = ::fcntl(STDERR_FILENO, F_GETFD) != -1 ? STDERR_FILENO : KVXInvalidHandle;
}

TKVXHandle TKVXOSTools::GetStandardInput() {
  return ::fcntl(STDIN_FILENO, F_GETFD) != -1 ? STDIN_FILENO : KVXInvalidHandle;
}

}  // namespace kvx
