// One connected, non-blocking UDP socket with batched I/O: segmentation offload (GSO) for a run
// of equal packets where the kernel offers it, recvmmsg for reading. Loop thread only.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx::quic {

class TQuicSocket {
 public:
  TQuicSocket() = default;
  ~TQuicSocket();
  TQuicSocket(const TQuicSocket&) = delete;
  TQuicSocket& operator=(const TQuicSocket&) = delete;

  // Resolves AHost:APort and connects; 0 or an NC_E_ value, with the reason in AError.
  int Open(const char* AHost, const char* APort, std::string& AError);
  int Fd() const { return FFd; }
  const sockaddr_storage& LocalAddress() const { return FLocal; }
  socklen_t LocalLength() const { return FLocalLength; }
  const sockaddr_storage& RemoteAddress() const { return FRemote; }
  socklen_t RemoteLength() const { return FRemoteLength; }

  // Sends ALength bytes laid out as packets of ASegment bytes (the last may be shorter).
  // Returns the bytes the kernel took (a whole number of packets), or -errno. A short count
  // means the socket buffer is full: send the rest once writable.
  long Send(const uint8_t* AData, size_t ALength, size_t ASegment);

  static constexpr size_t KMaxDatagram = 2048;
  static constexpr size_t KBatch = 64;
  // Reads up to KBatch datagrams; Packet(i) and Length(i) for i < the count returned, or -errno
  // (-EAGAIN when nothing is there). Truncated datagrams are left out.
  int Receive();
  const uint8_t* Packet(int AIndex) const { return FRecvBuffer.data() + AIndex * KMaxDatagram; }
  size_t Length(int AIndex) const { return FRecvLengths[AIndex]; }

 private:
  long SendSegmented(const uint8_t* AData, size_t ALength, size_t ASegment);
  long SendEach(const uint8_t* AData, size_t ALength, size_t ASegment);

  int FFd = -1;
  bool FGso = true;
  sockaddr_storage FLocal{};
  socklen_t FLocalLength = 0;
  sockaddr_storage FRemote{};
  socklen_t FRemoteLength = 0;
  std::vector<uint8_t> FRecvBuffer;
  std::vector<size_t> FRecvLengths;
};

}  // namespace kvx::quic
