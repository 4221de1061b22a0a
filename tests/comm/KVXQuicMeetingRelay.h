#pragma once
// The QUIC side of the fake meeting server: the QUIC test server in relay mode passes each whole
// message of a connection (the greeting excepted) to the peer's loopback adapter, 4-byte
// little-endian length first, and sends the peer's packets back on one server channel, in order.
// Each QUIC connection gets a loopback connection of its own, which replaces the previous one
// (the clients join one after the other).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "KVXQuicTestServer.h"

namespace kvx::test {

class TQuicMeetingRelay {
 public:
  static constexpr int64_t CGreetingChannel = INT64_MAX;
  static constexpr int64_t CServerChannel = 1;

  TQuicMeetingRelay(const std::string& AChain, const std::string& AKey, uint16_t ALoopbackPort)
      : FLoopbackPort(ALoopbackPort), FServer(AChain, AKey, EQuicServerMode::Relay) {
    FServer.SetObserver([this](const TQuicServerEvent& AEvent) { OnEvent(AEvent); });
  }
  ~TQuicMeetingRelay() {
    int fd;
    {
      std::lock_guard lock(FLock);
      FStopping = true;
      fd = FSocket;
    }
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (FReader.joinable()) FReader.join();
    std::lock_guard lock(FLock);
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
  }
  uint16_t Port() const { return FServer.Port(); }

 private:
  // On the QUIC server's thread.
  void OnEvent(const TQuicServerEvent& AEvent) {
    std::lock_guard lock(FLock);
    if (FStopping) return;
    if (AEvent.Kind == TQuicServerEvent::EKind::Connected) {
      if (FSocket >= 0) {
        ::shutdown(FSocket, SHUT_RDWR);
        if (FReader.joinable()) FReader.join();  // it takes no lock of ours
        ::close(FSocket);
      }
      FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(FLoopbackPort);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // Each message is written whole at once: no reason to wait for an acknowledgement.
      const int one = 1;
      ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      if (::connect(FSocket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
      FReader = std::thread([this, fd = FSocket] { Read(fd); });
    } else if (AEvent.Kind == TQuicServerEvent::EKind::Message &&
               AEvent.Channel != CGreetingChannel && FSocket >= 0) {
      std::string frame(4, '\0');
      for (int i = 0; i < 4; ++i) frame[i] = char((AEvent.Bytes.size() >> (8 * i)) & 0xff);
      frame += AEvent.Bytes;
      (void)!::send(FSocket, frame.data(), frame.size(), MSG_NOSIGNAL);
    }
  }
  static bool ReadExact(int AFd, char* AData, size_t ACount) {
    for (size_t got = 0; got < ACount;) {
      const ssize_t n = ::recv(AFd, AData + got, ACount - got, 0);
      if (n <= 0) return false;
      got += size_t(n);
    }
    return true;
  }
  void Read(int AFd) {
    for (;;) {
      unsigned char head[4];
      if (!ReadExact(AFd, reinterpret_cast<char*>(head), 4)) return;
      const uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (uint32_t(head[3]) << 24);
      std::string packet(n, '\0');
      if (!ReadExact(AFd, packet.data(), n)) return;
      FServer.Send(CServerChannel, 0, std::move(packet));
    }
  }

  const uint16_t FLoopbackPort;
  std::mutex FLock;
  bool FStopping = false;
  int FSocket = -1;
  std::thread FReader;
  TKVXQuicTestServer FServer;  // last: it stops first, with no event after
};

}  // namespace kvx::test
