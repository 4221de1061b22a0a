#include "comm/network/tcp/KVXTCPNetworkClientImpl.h"

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "comm/KVXNetworkMonitor.h"
#include "comm/network/tcp/KVXTCPMsg.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadBase.h"

namespace kvx {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// What the client and its connections share: the owner's callback and the monitor.
struct TKVXTCPNetworkClient::TEvents {
  std::mutex Lock;
  TKVXPtr<IKVXNetworkClientCallback> Callback;
  TKVXPtr<IKVXNetworkMonitor> Monitor;

  TKVXPtr<IKVXNetworkClientCallback> GetCallback() {
    std::lock_guard lock(Lock);
    return Callback;
  }
  TKVXPtr<IKVXNetworkMonitor> GetMonitor() {
    std::lock_guard lock(Lock);
    return Monitor;
  }
  // The old callback is released after the lock: its release may wait for a thread that is
  // sending, and sending takes the lock.
  void SetCallback(TKVXPtr<IKVXNetworkClientCallback> ACallback) {
    {
      std::lock_guard lock(Lock);
      Callback.Swap(ACallback);
    }
    ACallback = nullptr;
  }
};

// One connection: its socket, its reading thread and whether it still stands. Writes and the
// close take turns (FWriting under FStateLock: one write at a time, the close between writes);
// the reading thread alone reads. The socket is closed (its descriptor freed) only once the
// reading thread has ended: until then a close is a shutdown, which also wakes the blocked read.
// A write blocked on a peer that stopped reading keeps its turn: a close that does not get one
// within CCloseWaitMs shuts the socket down under it first, and the bye is only written when it
// fits without waiting. (A condition variable, not a timed mutex: the thread sanitizer cannot see
// a timed lock taken.)
class TKVXTCPNetworkClient::TConnection
    : public std::enable_shared_from_this<TKVXTCPNetworkClient::TConnection> {
 public:
  explicit TConnection(std::shared_ptr<TEvents> AEvents) : FEvents(std::move(AEvents)) {}
  ~TConnection() {
    if (FReader.joinable()) {
      // The last reference may go on the reading thread itself.
      if (FReader.get_id() == std::this_thread::get_id())
        FReader.detach();
      else
        FReader.join();
    }
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  void Open(const std::string& AHost, uint16_t APort) {
    boost::system::error_code ec;
    tcp::resolver resolver(FIo);
    const auto endpoints = resolver.resolve(AHost, std::to_string(APort), ec);
    if (!ec) asio::connect(FSocket, endpoints, ec);
    if (ec)
      throw ETCPConnectError(EKVXException::CreateFmt("TKVXTCPNetworkClient.Connect: %s:%d: %s",
                                                      AHost, int(APort), ec.message()));
    // Media messages are small and late ones are worthless: no Nagle delay.
    FSocket.set_option(tcp::no_delay(true), ec);
    std::lock_guard lock(FStateLock);
    FOpen = true;
  }

  // False when the connection is closed or the write failed (the caller then disconnects).
  bool Write(uint8_t AType, const TKVXBytes& APayload) {
    const auto header = TTCPMsg::Header(AType, APayload.size());
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(header), asio::buffer(APayload)};
    {
      std::unique_lock lock(FStateLock);
      FWriterDone.wait(lock, [this] { return !FWriting; });
      if (!FOpen) return false;
      FWriting = true;
    }
    boost::system::error_code ec;
    asio::write(FSocket, buffers, ec);
    {
      std::lock_guard lock(FStateLock);
      FWriting = false;
    }
    FWriterDone.notify_all();
    return !ec;
  }

  void StartReading() {
    FReader = std::thread([self = shared_from_this()] { self->Read(); });
  }

  // Closes once: with the bye when ANotifyPeer, then Disconnected to the owner.
  void Close(bool ANotifyPeer) {
    {
      std::unique_lock lock(FStateLock);
      const auto writerDone = [this] { return !FWriting; };
      if (!FWriterDone.wait_for(lock, std::chrono::milliseconds(CCloseWaitMs), writerDone)) {
        // A send is stuck on a peer that reads no more: its write fails once the socket is down.
        ::shutdown(FSocket.native_handle(), SHUT_RDWR);
        FWriterDone.wait(lock, writerDone);
      }
      if (!FOpen) return;
      FOpen = false;
      boost::system::error_code ec;
      if (ANotifyPeer) {
        const TTCPMsg bye = TTCPMsg::NewBye();
        const auto& header = bye.Header();
        // Never waits: a peer whose window is full gets no bye.
        (void)!::send(FSocket.native_handle(), header.data(), header.size(),
                      MSG_DONTWAIT | MSG_NOSIGNAL);
      }
      FSocket.shutdown(tcp::socket::shutdown_both, ec);
    }
    if (auto callback = FEvents->GetCallback()) callback->Disconnected();
  }

  // A close that tells nobody (the hello failed: Connect raises instead).
  void Abort() {
    std::unique_lock lock(FStateLock);
    FWriterDone.wait(lock, [this] { return !FWriting; });
    FOpen = false;
    boost::system::error_code ec;
    FSocket.shutdown(tcp::socket::shutdown_both, ec);
  }

  void WaitForReader() {
    if (FReader.joinable() && FReader.get_id() != std::this_thread::get_id()) FReader.join();
  }

 private:
  void Read() {
    SetCurrentThreadName("TCP Read");
    auto readExact = [this](uint8_t* ADest, size_t ACount) {
      asio::read(FSocket, asio::buffer(ADest, ACount));
    };
    try {
      for (;;) {
        TTCPMsg msg = TTCPMsg::Deserialize(readExact);
        if (msg.MsgType() == TCPMsgLayout::CBye) break;
        if (msg.MsgType() != TCPMsgLayout::CData) continue;
        if (auto callback = FEvents->GetCallback()) callback->Receive(std::move(msg.FData));
      }
    } catch (const ETCPMsgError& e) {
      UtilsLogWarning(this, "TKVXTCPNetworkClient.Read: connection dropped: %s", e.what());
    } catch (const boost::system::system_error&) {
      // The peer closed or the connection broke: ends like a received bye.
    }
    Close(false);
  }

  const std::shared_ptr<TEvents> FEvents;
  asio::io_context FIo;
  tcp::socket FSocket{FIo};
  std::mutex FStateLock;
  std::condition_variable FWriterDone;
  bool FWriting = false;  // a write is on the socket
  bool FOpen = false;
  std::thread FReader;
};

namespace {

void CreateTCPNetworkClient(TKVXPtr<IKVXNetworkClient>& AClient) {
  AClient = MakeKVX<TKVXTCPNetworkClient>();
}

}  // namespace

void RegisterTCPNetworkClient() {
  static std::once_flag once;
  std::call_once(once,
                 [] { SetNetworkClientCreator(TKVXNetworkLayer::nlTCP, &CreateTCPNetworkClient); });
}

TKVXTCPNetworkClient::TKVXTCPNetworkClient(TKVXTCPConnectTarget AConnectTarget)
    : FConnectTarget(std::move(AConnectTarget)), FEvents(std::make_shared<TEvents>()) {}

TKVXTCPNetworkClient::~TKVXTCPNetworkClient() {
  if (auto connection = Current()) {
    connection->Close(true);
    connection->WaitForReader();
  }
}

std::shared_ptr<TKVXTCPNetworkClient::TConnection> TKVXTCPNetworkClient::Current() {
  std::lock_guard lock(FLock);
  return FConnection;
}

void TKVXTCPNetworkClient::SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) {
  std::lock_guard lock(FEvents->Lock);
  FEvents->Monitor = ANetworkMonitor;
}

void TKVXTCPNetworkClient::Connect(const std::string& AAddress,
                                   const TKVXPtr<IKVXProperties>& AParams,
                                   const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) {
  if (auto previous = Current()) {
    previous->Close(true);
    previous->WaitForReader();
  }
  FEvents->SetCallback(AClientCallback);
  const int port = ConnectionPortParam(AParams, CDefaultPort);
  if (port <= 0 || port > 65535)
    throw ETCPConnectError("TKVXTCPNetworkClient.Connect: invalid port " + std::to_string(port));
  FPath = BuildConnectionQuery(AParams, "TCP");
  UtilsLogWarning(this, "TKVXTCPNetworkClient.Connect: the TCP layer is not encrypted");
  std::string host = AAddress;
  auto targetPort = uint16_t(port);
  if (FConnectTarget) FConnectTarget(host, targetPort);

  auto connection = std::make_shared<TConnection>(FEvents);
  connection->Open(host, targetPort);
  // The hello goes first: sending threads see the connection only afterwards.
  if (!connection->Write(TCPMsgLayout::CHello, TKVXBytes(FPath.begin(), FPath.end()))) {
    connection->Abort();
    throw ETCPConnectError("TKVXTCPNetworkClient.Connect: the hello could not be sent");
  }
  {
    std::lock_guard lock(FLock);
    FConnection = connection;
  }
  // The owner hears of the connection before any of its frames: the reader starts afterwards.
  if (auto callback = FEvents->GetCallback()) callback->Connected();
  connection->StartReading();
}

void TKVXTCPNetworkClient::Disconnect() {
  if (auto connection = Current()) connection->Close(true);
}

void TKVXTCPNetworkClient::Send(TKVXBytes AData) {
  Send(std::move(AData), 0, true, TKVXMsgPriority::mpHigh);
}

void TKVXTCPNetworkClient::Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) {
  Send(std::move(AData), 0, AReliable, APriority);
}

void TKVXTCPNetworkClient::Send(TKVXBytes AData, int64_t, bool, TKVXMsgPriority) {
  if (auto monitor = FEvents->GetMonitor()) monitor->HandlePushMsgInQueue(AData);
  auto connection = Current();
  if (!connection) return;
  bool written;
  try {
    written = connection->Write(TCPMsgLayout::CData, AData);
  } catch (const ETCPMsgError& e) {
    UtilsLogError(this, "TKVXTCPNetworkClient.Send: message dropped: %s", e.what());
    return;
  }
  if (!written) connection->Close(true);
}

void TKVXTCPNetworkClient::Finalize() { FEvents->SetCallback(nullptr); }

}  // namespace kvx
