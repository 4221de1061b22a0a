#pragma once
// The meeting server's side of a join, as fast as the benchmark needs it: the session-id first
// packet, then an AuthenticateSuccess for each AuthenticateUser; every other message is taken and
// left unanswered. Written from the wire format (the tests' peer is Python, whose own latency
// would hide the client's):
// - framing: TCP frames (1 byte "H" hello, "D" data or "B" bye; int32 LE payload size, "BYE!" for
//   the bye; the payload) or the loopback adapter's (uint32 LE length, the packet);
// - first packet: the session id as UTF-16LE decimal text;
// - obfuscation: the meeting UID's bytes lengthened by SHA-1 passes (20 zero bytes and the digest
//   appended, then every byte XORed with the digest at its index modulo 20) to at least 4096
//   bytes; every byte from 13 on is XORed with the key at its index modulo the key's length;
// - message: marker ("T" high reliable), sequence (uint32, per priority from 1), source (object,
//   site: int32 each), destination count (uint16), destinations, payload; LE;
// - AuthenticateUser to 0.100: slot 3, login, password and nickname (int32 character count and
//   UTF-16LE each), force (1 byte), the callback blob (int32 length, "a", object, site, IID);
//   the answer to the callback: slot 3, session id, the rights blob (int32 length, "c", int32
//   content length, one byte 0).
// One connection at a time, on the peer's own thread (the clients join one after the other).

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KVXBenchLoopback.h"

namespace kvx::bench {

class TBenchMeetingPeer {
 public:
  enum class EFraming { TcpFrames, Loopback };

  TBenchMeetingPeer(EFraming AFraming, const std::string& AMeetingID, int32_t ASessionID)
      : FFraming(AFraming), FSessionID(ASessionID), FListen(ListenOnLoopback(FPort)) {
    const auto at = AMeetingID.find('@');
    const std::string uid = at == std::string::npos ? std::string() : AMeetingID.substr(0, at);
    FKey.assign(uid.begin(), uid.end());
    do {
      uint8_t h[SHA_DIGEST_LENGTH];
      SHA1(FKey.data(), FKey.size(), h);
      FKey.resize(FKey.size() + SHA_DIGEST_LENGTH, 0);
      FKey.insert(FKey.end(), h, h + SHA_DIGEST_LENGTH);
      for (size_t i = 0; i < FKey.size(); ++i) FKey[i] ^= h[i % SHA_DIGEST_LENGTH];
    } while (FKey.size() < 4096);
    FThread = std::thread([this] { Serve(); });
  }
  ~TBenchMeetingPeer() {
    {
      std::lock_guard lock(FLock);
      FStopping = true;
      if (FConnection >= 0) ::shutdown(FConnection, SHUT_RDWR);
    }
    ::shutdown(FListen, SHUT_RDWR);
    FThread.join();
    ::close(FListen);
  }
  uint16_t Port() const { return FPort; }
  // Packets the peer could not read (a wrong layout fails the join by silence).
  int Errors() const { return FErrors; }

 private:
  using TBytes = std::vector<uint8_t>;

  void Serve() {
    for (;;) {
      const int fd = ::accept(FListen, nullptr, nullptr);
      if (fd < 0) return;
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      {
        std::lock_guard lock(FLock);
        if (FStopping) {
          ::close(fd);
          return;
        }
        FConnection = fd;
      }
      ServeConnection(fd);
      std::lock_guard lock(FLock);
      FConnection = -1;
      ::close(fd);
    }
  }

  void ServeConnection(int AFd) {
    uint32_t sequence = 0;
    if (FFraming == EFraming::TcpFrames) {
      const auto hello = ReadFrame(AFd);
      if (!hello || hello->first != 'H') return;
    }
    const std::string id = std::to_string(FSessionID);
    TBytes first;
    for (char c : id) first.insert(first.end(), {uint8_t(c), 0});
    if (!SendPacket(AFd, first)) return;
    for (;;) {
      TBytes packet;
      if (FFraming == EFraming::TcpFrames) {
        auto frame = ReadFrame(AFd);
        if (!frame || frame->first == 'B') return;
        if (frame->first != 'D') continue;
        packet = std::move(frame->second);
      } else {
        uint8_t head[4];
        if (!ReadExact(AFd, head, 4)) return;
        packet.resize(Le32(head));
        if (!ReadExact(AFd, packet.data(), packet.size())) return;
      }
      if (auto answer = Answer(packet, sequence))
        if (!SendPacket(AFd, *answer)) return;
    }
  }

  // The AuthenticateSuccess for an AuthenticateUser, nothing for any other message.
  std::optional<TBytes> Answer(TBytes APacket, uint32_t& ASequence) {
    Xor(APacket);
    if (APacket.size() < 15 || APacket[0] != 'T') return std::nullopt;  // not a high call
    const uint16_t count = uint16_t(APacket[13] | APacket[14] << 8);
    const size_t payload = 15 + 8 * size_t(count);
    if (count != 1 || APacket.size() < payload + 4 || Le32(&APacket[15]) != 100 ||
        Le32(&APacket[19]) != 0 || Le32(&APacket[payload]) != 3)
      return std::nullopt;
    size_t at = payload + 4;
    for (int text = 0; text < 3; ++text) {  // login, password, nickname
      if (APacket.size() < at + 4) return Failed();
      at += 4 + 2 * size_t(Le32(&APacket[at]));
    }
    at += 1;  // force
    if (APacket.size() != at + 4 + 25 || Le32(&APacket[at]) != 25 || APacket[at + 4] != 'a')
      return Failed();
    const uint8_t* callback = &APacket[at + 5];  // object, site
    TBytes out = {'T'};
    Put32(out, ++ASequence);
    Put32(out, 100);
    Put32(out, 0);
    out.insert(out.end(), {1, 0});
    out.insert(out.end(), callback, callback + 8);
    Put32(out, 3);
    Put32(out, uint32_t(FSessionID));
    Put32(out, 6);
    out.push_back('c');
    Put32(out, 1);
    out.push_back(0);
    Xor(out);
    return out;
  }
  std::optional<TBytes> Failed() {
    ++FErrors;
    return std::nullopt;
  }

  void Xor(TBytes& AData) const {
    for (size_t i = 13; i < AData.size(); ++i) AData[i] ^= FKey[i % FKey.size()];
  }
  static uint32_t Le32(const uint8_t* AData) {
    return uint32_t(AData[0]) | uint32_t(AData[1]) << 8 | uint32_t(AData[2]) << 16 |
           uint32_t(AData[3]) << 24;
  }
  static void Put32(TBytes& AOut, uint32_t AValue) {
    for (int i = 0; i < 4; ++i) AOut.push_back(uint8_t(AValue >> (8 * i)));
  }
  static bool ReadExact(int AFd, uint8_t* AData, size_t ACount) {
    for (size_t got = 0; got < ACount;) {
      const ssize_t n = ::recv(AFd, AData + got, ACount - got, 0);
      if (n <= 0) return false;
      got += size_t(n);
    }
    return true;
  }
  std::optional<std::pair<char, TBytes>> ReadFrame(int AFd) {
    uint8_t head[5];
    if (!ReadExact(AFd, head, 5)) return std::nullopt;
    if (head[0] != 'H' && head[0] != 'D') return std::pair<char, TBytes>(char(head[0]), TBytes());
    const uint32_t size = Le32(head + 1);
    if (size > 16 * 1024 * 1024) return std::nullopt;
    TBytes payload(size);
    if (!ReadExact(AFd, payload.data(), size)) return std::nullopt;
    return std::pair<char, TBytes>(char(head[0]), std::move(payload));
  }
  bool SendPacket(int AFd, const TBytes& APacket) {
    TBytes out;
    if (FFraming == EFraming::TcpFrames) out.push_back('D');
    Put32(out, uint32_t(APacket.size()));
    out.insert(out.end(), APacket.begin(), APacket.end());
    return ::send(AFd, out.data(), out.size(), MSG_NOSIGNAL) == ssize_t(out.size());
  }

  const EFraming FFraming;
  const int32_t FSessionID;
  TBytes FKey;
  uint16_t FPort = 0;
  const int FListen;
  std::mutex FLock;
  bool FStopping = false;
  int FConnection = -1;
  std::atomic<int> FErrors{0};
  std::thread FThread;
};

}  // namespace kvx::bench
