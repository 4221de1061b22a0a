#include "platform/KVXUrlOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

extern char** environ;

namespace kvx {
namespace {

// The address without its query and fragment, which may carry the user's e-mail or a code.
std::string_view OpenerUrlForLog(std::string_view AUrl) {
  return AUrl.substr(0, AUrl.find_first_of("?#"));
}

// Releases the spawn attributes and file actions however the start ends.
struct TOpenerSpawnSetup {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
  TOpenerSpawnSetup() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attributes);
  }
  ~TOpenerSpawnSetup() {
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
  }
  TOpenerSpawnSetup(const TOpenerSpawnSetup&) = delete;
  TOpenerSpawnSetup& operator=(const TOpenerSpawnSetup&) = delete;
};

class TKVXXdgUrlOpener : public TKVXInterfacedObject, public virtual IKVXUrlOpener {
 public:
  explicit TKVXXdgUrlOpener(std::string AProgram) : FProgram(std::move(AProgram)) {}

  bool OpenURL(const std::string& AUrl) override {
    if (!IsBrowsableWebAddress(AUrl)) {
      UtilsLogWarning(this, "Not opened in the browser (only http and https are): %s",
                      std::string(OpenerUrlForLog(AUrl).substr(0, 64)));
      return false;
    }
    TOpenerSpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // A session of its own: the browser outlives the client and its terminal; the signals the
    // client ignores (SIGPIPE) or blocks are its own again.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&setup.Attributes, &none);
    posix_spawnattr_setsigdefault(&setup.Attributes, &defaults);
    posix_spawnattr_setflags(&setup.Attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = FProgram, url = AUrl;
    char* argv[] = {program.data(), url.data(), nullptr};
    pid_t pid = -1;
    const int error =
        posix_spawnp(&pid, program.c_str(), &setup.Actions, &setup.Attributes, argv, environ);
    if (error != 0) {
      UtilsLogWarning(this, "Cannot start %s to open a web page (%s); is xdg-utils installed?",
                      FProgram, std::strerror(error));
      return false;
    }
    UtilsLogInfo(this, "Opening in the browser: %s", std::string(OpenerUrlForLog(AUrl)));
    // The opener's exit is collected so that it leaves no zombie; nobody waits for it.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }

 private:
  const std::string FProgram;
};

}  // namespace

bool IsBrowsableWebAddress(std::string_view AUrl) {
  const size_t colon = AUrl.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = AUrl.substr(0, colon);
  if (!SameTextAscii(scheme, "http") && !SameTextAscii(scheme, "https")) return false;
  const std::string_view rest = AUrl.substr(colon + 3);
  if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#') return false;
  for (const char c : AUrl)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

TKVXPtr<IKVXUrlOpener> NewXdgUrlOpener(std::string AProgram) {
  return MakeKVX<TKVXXdgUrlOpener>(std::move(AProgram));
}

}  // namespace kvx
