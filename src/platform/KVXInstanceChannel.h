#pragma once
// Messages between client instances: a Unix-domain socket named after the receiver, in a
// folder only the user can enter, accepting peers of the same user only. It carries what the
// window messages "KVX_Launch_Params_msg", "KVX_On_Top_msg" and "KVX_Close_App_msg" carried.
// One message per connection; the receiver answers the byte "K" once it has taken the message.
// The server runs its own accept thread and calls the handler there.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvx {

enum class TKVXInstanceMessageType : uint32_t { imLaunchParams = 1, imOnTop = 2, imCloseApp = 3 };

// One message: its type and, for launch parameters, the sender's parameters as a list (so "!"
// and blanks inside a parameter survive).
struct TKVXInstanceMessage {
  TKVXInstanceMessageType Type = TKVXInstanceMessageType::imOnTop;
  std::vector<std::string> Params;
  friend bool operator==(const TKVXInstanceMessage&, const TKVXInstanceMessage&) = default;
};

// Frame: "KVXM", type (u32 LE), count (u32 LE), then per parameter its length (u32 LE) and bytes.
std::string EncodeInstanceMessage(const TKVXInstanceMessage& AMessage);
// nullopt for anything malformed or larger than KMaxInstanceMessageSize.
std::optional<TKVXInstanceMessage> DecodeInstanceMessage(std::string_view AFrame);
inline constexpr size_t KMaxInstanceMessageSize = 256 * 1024;

// "$XDG_RUNTIME_DIR/varnel-client", else "<AFallbackDir>/run"; made 0700.
std::filesystem::path DefaultInstanceChannelDir(const std::filesystem::path& AFallbackDir);

enum class TKVXInstanceSendResult {
  isAcknowledged,    // the receiver took the message
  isNoReceiver,      // nobody listens under that name
  isNotAcknowledged  // a receiver was reached but did not take the message in time
};

// Sends one message to the receiver named AName and waits for its answer.
TKVXInstanceSendResult SendInstanceMessage(const std::filesystem::path& ADir,
                                           const std::string& AName,
                                           const TKVXInstanceMessage& AMessage);

class TKVXInstanceChannelServer {
 public:
  using THandler = std::function<void(const TKVXInstanceMessage&)>;
  // Decides whether a peer of this user id may talk to us; the default accepts our own uid.
  using TPeerCheck = std::function<bool(uid_t APeerUid)>;

  // Without AHandler the server holds what arrives (acknowledged, at most KMaxHeldMessages) until
  // SetHandler, so a receiver can listen before the part that handles the messages exists.
  TKVXInstanceChannelServer(std::filesystem::path ADir, std::string AName, THandler AHandler,
                            TPeerCheck APeerCheck = {});
  ~TKVXInstanceChannelServer();
  TKVXInstanceChannelServer(const TKVXInstanceChannelServer&) = delete;
  TKVXInstanceChannelServer& operator=(const TKVXInstanceChannelServer&) = delete;

  // Binds and starts listening; false (with ErrorText) when the folder or socket is unusable.
  bool Start();
  void Stop();
  // Hands the held messages to AHandler in arrival order, then every later one. Any thread.
  void SetHandler(THandler AHandler);
  const std::string& ErrorText() const { return FErrorText; }
  const std::filesystem::path& SocketPath() const { return FSocketPath; }

  static constexpr size_t KMaxHeldMessages = 64;

 private:
  void Run();
  void Serve(int AClient);
  bool Deliver(const TKVXInstanceMessage& AMessage);  // accept thread; true when taken

  std::filesystem::path FDir;
  std::filesystem::path FSocketPath;
  std::mutex FHandlerLock;  // held while the handler runs, so nothing overtakes the held ones
  THandler FHandler;
  std::vector<TKVXInstanceMessage> FHeld;
  TPeerCheck FPeerCheck;
  int FListenFd = -1;
  int FWakePipe[2] = {-1, -1};
  std::thread FThread;
  std::string FErrorText;
};

}  // namespace kvx
