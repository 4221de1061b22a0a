/*
 * Passes short messages between instances of the client over a Unix stream socket in a folder
 * private to the user. A sender connects, writes one frame, closes its writing side and waits for
 * a one-byte acknowledgement. The server thread serves clients one at a time: it checks the peer's
 * user id, reads to end of file, decodes, and delivers to the handler or holds the message until
 * SetHandler installs one. Stop wakes the thread through a pipe, joins it and removes the socket
 * file.
 */
#include "platform/KVXInstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

constexpr char KMagic[4] = {'K', 'V', 'X', 'M'};
constexpr char KAck = 'K';
// How long the server waits for further bytes before treating the frame as complete.
constexpr int KReadTimeoutMs = 2000;
// The receiver answers from its accept thread, which never waits for the main thread.
constexpr int KAckTimeoutMs = 3000;

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

bool GetU32(std::string_view& in, uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

bool MakeSocketAddress(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  // The path must fit in sun_path with its terminating null, or no address is made.
  if (s.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// The folder must be ours and closed to others, or a stranger could plant a socket in it.
bool PrepareDir(const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link standing in for the folder fails the folder
  // test.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "not a folder: " + dir.string();
    return false;
  }
  if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    error = "folder not private to this user: " + dir.string();
    return false;
  }
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; a return of 0
    // counts as failure so the loop cannot spin.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

// "KVXM", type, parameter count, then each parameter's length and bytes, numbers as four
// little-endian bytes: type 2 with parameter "ab" gives 18 bytes.
std::string EncodeInstanceMessage(const TKVXInstanceMessage& AMessage) {
  std::string out(KMagic, sizeof(KMagic));
  PutU32(out, uint32_t(AMessage.Type));
  PutU32(out, uint32_t(AMessage.Params.size()));
  for (const auto& p : AMessage.Params) {
    PutU32(out, uint32_t(p.size()));
    out += p;
  }
  return out;
}

std::optional<TKVXInstanceMessage> DecodeInstanceMessage(std::string_view AFrame) {
  if (AFrame.size() > KMaxInstanceMessageSize || AFrame.substr(0, 4) != std::string_view(KMagic, 4))
    return std::nullopt;
  AFrame.remove_prefix(4);
  uint32_t type = 0, count = 0;
  if (!GetU32(AFrame, type) || !GetU32(AFrame, count)) return std::nullopt;
  // Each parameter needs at least four length bytes, so a count above a quarter of what remains
  // cannot be met and is refused before the loop.
  if (type < 1 || type > 3 || count > AFrame.size() / 4) return std::nullopt;
  TKVXInstanceMessage message;
  message.Type = TKVXInstanceMessageType(type);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t len = 0;
    if (!GetU32(AFrame, len) || len > AFrame.size()) return std::nullopt;
    message.Params.emplace_back(AFrame.substr(0, len));
    AFrame.remove_prefix(len);
  }
  // Trailing bytes after the last parameter make the frame invalid.
  if (!AFrame.empty()) return std::nullopt;
  return message;
}

std::filesystem::path DefaultInstanceChannelDir(const std::filesystem::path& AFallbackDir) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::filesystem::path(runtime) / "varnel-client";
  return AFallbackDir / "run";
}

TKVXInstanceSendResult SendInstanceMessage(const std::filesystem::path& ADir,
                                           const std::string& AName,
                                           const TKVXInstanceMessage& AMessage) {
  sockaddr_un addr;
  // Every failure up to and including connect means no server listens there.
  if (!MakeSocketAddress(ADir / AName, addr)) return TKVXInstanceSendResult::isNoReceiver;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return TKVXInstanceSendResult::isNoReceiver;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return TKVXInstanceSendResult::isNoReceiver;
  }
  auto result = TKVXInstanceSendResult::isNotAcknowledged;
  // Closing the writing side gives the server end of file, so its read loop ends at once instead
  // of after its two-second timeout.
  if (WriteAll(fd, EncodeInstanceMessage(AMessage)) && ::shutdown(fd, SHUT_WR) == 0) {
    pollfd p{fd, POLLIN, 0};
    char answer = 0;
    int ready;
    while ((ready = ::poll(&p, 1, KAckTimeoutMs)) < 0 && errno == EINTR) {
    }
    // A timeout, a closed connection or any other byte leaves isNotAcknowledged.
    if (ready > 0 && ::recv(fd, &answer, 1, 0) == 1 && answer == KAck)
      result = TKVXInstanceSendResult::isAcknowledged;
  }
  ::close(fd);
  return result;
}

TKVXInstanceChannelServer::TKVXInstanceChannelServer(std::filesystem::path ADir, std::string AName,
                                                     THandler AHandler, TPeerCheck APeerCheck)
    : FDir(std::move(ADir)),
      FSocketPath(FDir / AName),
      FHandler(std::move(AHandler)),
      FPeerCheck(std::move(APeerCheck)) {
  if (!FPeerCheck) FPeerCheck = [](uid_t uid) { return uid == ::getuid(); };
}

TKVXInstanceChannelServer::~TKVXInstanceChannelServer() { Stop(); }

bool TKVXInstanceChannelServer::Start() {
  if (!PrepareDir(FDir, FErrorText)) return false;
  sockaddr_un addr;
  if (!MakeSocketAddress(FSocketPath, addr)) {
    FErrorText = "socket path too long: " + FSocketPath.string();
    return false;
  }
  // Only the holder of the single-instance lock starts a server, so a socket file left here is
  // stale (an instance that ended abruptly).
  ::unlink(FSocketPath.c_str());
  FListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On failure Stop closes whatever was opened and unlinks a socket file bind may have made; the
  // thread starts only after all steps succeed.
  if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(FListenFd, 8) != 0 || ::pipe2(FWakePipe, O_CLOEXEC) != 0) {
    FErrorText =
        std::string("cannot listen on ") + FSocketPath.string() + ": " + std::strerror(errno);
    Stop();
    return false;
  }
  FThread = std::thread([this] { Run(); });
  return true;
}

void TKVXInstanceChannelServer::Stop() {
  if (FThread.joinable()) {
    (void)!::write(FWakePipe[1], "x", 1);
    FThread.join();
  }
  for (int* fd : {&FListenFd, &FWakePipe[0], &FWakePipe[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  ::unlink(FSocketPath.c_str());
}

void TKVXInstanceChannelServer::Run() {
  for (;;) {
    pollfd fds[2] = {{FListenFd, POLLIN, 0}, {FWakePipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is checked first, so Stop wins even while a client waits.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    ::close(client);
  }
}

void TKVXInstanceChannelServer::Serve(int AClient) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  // SO_PEERCRED gives the connecting process's user id; a refused peer gets no acknowledgement,
  // which the sender sees as isNotAcknowledged.
  if (::getsockopt(AClient, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !FPeerCheck(cred.uid)) {
    UtilsLogWarning(nullptr, "Instance message refused from user id %d", int(cred.uid));
    return;
  }
  std::string frame;
  char buffer[4096];
  for (;;) {
    pollfd p{AClient, POLLIN, 0};
    // Reading ends at end of file, two seconds of silence, an error, or once the frame passes the
    // size limit, which the decoder then rejects.
    if (::poll(&p, 1, KReadTimeoutMs) <= 0) break;
    const ssize_t n = ::recv(AClient, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    frame.append(buffer, size_t(n));
    if (frame.size() > KMaxInstanceMessageSize) break;
  }
  auto message = DecodeInstanceMessage(frame);
  if (!message) {
    UtilsLogWarning(nullptr, "Malformed instance message of %d bytes dropped", int(frame.size()));
    return;
  }
  // The acknowledgement follows delivery, so a handler running past the sender's three-second wait
  // leaves the sender with isNotAcknowledged.
  if (Deliver(*message)) (void)WriteAll(AClient, std::string_view(&KAck, 1));
}

// Runs under FHandlerLock, so handler calls and SetHandler never overlap; a held message counts as
// delivered, while a handler throwing std::exception does not.
bool TKVXInstanceChannelServer::Deliver(const TKVXInstanceMessage& AMessage) {
  std::lock_guard lock(FHandlerLock);
  if (!FHandler) {
    if (FHeld.size() >= KMaxHeldMessages) {
      UtilsLogWarning(nullptr, "Instance message dropped: %d already wait for the receiver",
                      int(FHeld.size()));
      return false;
    }
    FHeld.push_back(AMessage);
    return true;
  }
  try {
    FHandler(AMessage);
    return true;
  } catch (const std::exception& e) {
    GlobalUtilsLog()->LogError(nullptr, e, "Instance message handler failed");
    return false;
  }
}

void TKVXInstanceChannelServer::SetHandler(THandler AHandler) {
  std::lock_guard lock(FHandlerLock);
  FHandler = std::move(AHandler);
  if (!FHandler) return;
  // Held messages are replayed in arrival order under the lock, so no new message gets ahead of
  // them; a null handler leaves later ones to be held.
  for (const auto& message : std::exchange(FHeld, {})) {
    try {
      FHandler(message);
    } catch (const std::exception& e) {
      GlobalUtilsLog()->LogError(nullptr, e, "Instance message handler failed");
    }
  }
}

}  // namespace kvx
