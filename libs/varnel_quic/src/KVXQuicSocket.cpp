/*
 * Owns a connected, non-blocking UDP socket. Open resolves the host and keeps the first address
 * that accepts a socket and a connect. Send cuts a buffer of packets laid out at a fixed segment
 * size, using UDP segmentation offload while the kernel accepts it and one sendmmsg message per
 * packet otherwise. Receive fills fixed KMaxDatagram slots and packs the datagrams it keeps at the
 * front.
 */
#include "KVXQuicSocket.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include "varnel_quic.h"

#ifndef UDP_SEGMENT
// The Linux value of the option, for system headers that lack it.
#define UDP_SEGMENT 103
#endif

namespace kvx::quic {

TQuicSocket::~TQuicSocket() {
  if (FFd >= 0) close(FFd);
}

int TQuicSocket::Open(const char* AHost, const char* APort, std::string& AError) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (int rv = getaddrinfo(AHost, APort, &hints, &found); rv != 0) {
    AError = gai_strerror(rv);
    return NC_E_RESOLVE;
  }
  // AError keeps the text of the last address that failed; NC_E_SOCKET stays the result if none
  // succeeds.
  int result = NC_E_SOCKET;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      AError = strerror(errno);
      continue;
    }
    // Room for a window of packets in both directions; the kernel caps these at its maximum.
    int size = 4 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // Connecting fixes the peer, so sends need no address and the kernel filters datagrams from
    // other sources.
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      AError = strerror(errno);
      close(fd);
      continue;
    }
    memcpy(&FRemote, ai->ai_addr, ai->ai_addrlen);
    FRemoteLength = ai->ai_addrlen;
    FLocalLength = sizeof FLocal;
    // Records the local address the kernel chose during connect.
    getsockname(fd, reinterpret_cast<sockaddr*>(&FLocal), &FLocalLength);
    FFd = fd;
    result = NC_OK;
    break;
  }
  freeaddrinfo(found);
  if (result == NC_OK) {
    // Receive slots are allocated only once a socket exists.
    FRecvBuffer.resize(KBatch * KMaxDatagram);
    FRecvLengths.resize(KBatch);
  }
  return result;
}

// Returns the bytes taken, 0 when the socket would block before anything went, or a negative
// errno; once some bytes have gone, their count is returned instead of a later error.
long TQuicSocket::Send(const uint8_t* AData, size_t ALength, size_t ASegment) {
  // The kernel takes at most 64 segments and 64 KiB per offloaded send.
  const size_t most = std::min<size_t>(64, 65000 / ASegment) * ASegment;
  size_t done = 0;
  // Offload is used while more than one segment remains; the final segment goes through SendEach.
  while (FGso && ALength - done > ASegment) {
    size_t piece = std::min(ALength - done, most);
    long sent = SendSegmented(AData + done, piece, ASegment);
    // These errors mean segmentation is refused here; the remaining bytes fall through to
    // SendEach, and later calls skip offload.
    if (sent == -EIO || sent == -EINVAL || sent == -ENOPROTOOPT) {
      FGso = false;  // no offload here: one packet per message from now on
      break;
    }
    if (sent <= 0) return done ? long(done) : sent;
    done += size_t(sent);
  }
  if (done == ALength) return long(done);
  long sent = SendEach(AData + done, ALength - done, ASegment);
  if (sent < 0) return done ? long(done) : sent;
  return long(done) + sent;
}

long TQuicSocket::SendSegmented(const uint8_t* AData, size_t ALength, size_t ASegment) {
  iovec iov{const_cast<uint8_t*>(AData), ALength};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* cm = CMSG_FIRSTHDR(&msg);
  cm->cmsg_level = SOL_UDP;
  cm->cmsg_type = UDP_SEGMENT;
  cm->cmsg_len = CMSG_LEN(sizeof(uint16_t));
  uint16_t segment = uint16_t(ASegment);
  memcpy(CMSG_DATA(cm), &segment, sizeof segment);
  for (;;) {
    ssize_t n = sendmsg(FFd, &msg, 0);
    // One sendmsg either takes the whole buffer or fails, so success reports ALength.
    if (n >= 0) return long(ALength);
    if (errno == EINTR) continue;
    // 0 tells Send that the socket is full.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -errno;
  }
}

long TQuicSocket::SendEach(const uint8_t* AData, size_t ALength, size_t ASegment) {
  mmsghdr msgs[KBatch];
  iovec iovs[KBatch];
  size_t done = 0;
  while (done < ALength) {
    unsigned count = 0;
    for (size_t off = done; off < ALength && count < KBatch; off += ASegment, ++count) {
      // The last packet may be shorter than ASegment.
      iovs[count] = {const_cast<uint8_t*>(AData) + off, std::min(ASegment, ALength - off)};
      msgs[count] = {};
      msgs[count].msg_hdr.msg_iov = &iovs[count];
      msgs[count].msg_hdr.msg_iovlen = 1;
    }
    int n = sendmmsg(FFd, msgs, count, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return long(done);
      return done ? long(done) : -errno;
    }
    for (int i = 0; i < n; ++i) done += iovs[i].iov_len;
    // Fewer messages sent than queued means the socket filled up; the caller gets the bytes that
    // went.
    if (unsigned(n) < count) return long(done);
  }
  return long(done);
}

int TQuicSocket::Receive() {
  mmsghdr msgs[KBatch];
  iovec iovs[KBatch];
  for (size_t i = 0; i < KBatch; ++i) {
    iovs[i] = {FRecvBuffer.data() + i * KMaxDatagram, KMaxDatagram};
    msgs[i] = {};
    msgs[i].msg_hdr.msg_iov = &iovs[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  for (;;) {
    // Returns -EAGAIN when nothing is waiting, the same way as any other error.
    int n = recvmmsg(FFd, msgs, KBatch, MSG_DONTWAIT, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      // A datagram larger than KMaxDatagram was cut by the kernel, so it is dropped.
      if (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) continue;
      if (kept != i)
        memmove(FRecvBuffer.data() + kept * KMaxDatagram, iovs[i].iov_base, msgs[i].msg_len);
      FRecvLengths[kept++] = msgs[i].msg_len;
    }
    return kept;
  }
}

#undef UDP_SEGMENT

}  // namespace kvx::quic
