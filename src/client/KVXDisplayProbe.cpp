#include "client/KVXDisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <QLibraryInfo>

namespace kvx {
namespace {

std::string Env(const char* AName) {
  const char* value = std::getenv(AName);
  return value ? std::string(value) : std::string();
}

// A full connection, authorization included, as the xcb platform plugin makes it, to a screen
// the server has: the plugin ends the process on a screen number past the server's roots.
bool XReachable(const std::string& ADisplay) {
  if (ADisplay.empty()) return false;
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(ADisplay.c_str(), &screen);
  bool ok = xcb_connection_has_error(connection) == 0;
  if (ok) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    ok = setup && screen >= 0 && screen < xcb_setup_roots_length(setup);
  }
  xcb_disconnect(connection);
  return ok;
}

// The compositor's socket, and the plugin that would talk to it.
bool WaylandReachable(const std::string& ADisplay) {
  if (ADisplay.empty()) return false;
  std::filesystem::path socketPath = ADisplay;
  if (socketPath.is_relative())
    socketPath = std::filesystem::path(Env("XDG_RUNTIME_DIR")) / ADisplay;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  if (!ok) return false;
  std::error_code ec;
  const std::filesystem::path platforms =
      std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
      "platforms";
  for (std::filesystem::directory_iterator it(platforms, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().filename().string().rfind("libqwayland", 0) == 0) return true;
  return false;
}

}  // namespace

bool DisplayReachable(std::string& ADisplay) {
  const std::string x = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
  // The first platform asked for decides; only xcb and wayland need a display server.
  std::string platform = Env("QT_QPA_PLATFORM");
  platform = platform.substr(0, platform.find_first_of(";:"));
  if (platform.rfind("xcb", 0) == 0) {
    ADisplay = x;
    return XReachable(x);
  }
  if (platform.rfind("wayland", 0) == 0) {
    ADisplay = wayland;
    return WaylandReachable(wayland);
  }
  if (!platform.empty()) return true;
  if (XReachable(x) || WaylandReachable(wayland)) return true;
  ADisplay = x.empty() ? wayland : x;
  return false;
}

}  // namespace kvx
