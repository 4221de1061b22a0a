// The HTTP client's response path fed arbitrary bytes from a peer that then closes: status line
// and fields, then the body (length, chunked or to the close; gzip and deflate) into a sink of
// 64 KiB. Whatever the bytes, the only failures are the client's own errors, the content never
// passes the sink's bound (a small gzip member may not inflate past it), and a plain
// Content-Length answer that fits yields exactly its body.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "comm/http/KVXHttpBodySink.h"
#include "comm/http/KVXHttpConnection.h"
#include "comm/http/KVXIdExceptions.h"

using namespace kvx;

namespace {

// The body a simple "Content-Length: n" answer with identity coding must give, if it is one.
bool SimpleLengthAnswer(std::string_view AData, std::string& ABody) {
  const size_t end = AData.find("\r\n\r\n");
  if (AData.rfind("HTTP/1.1 200 OK\r\nContent-Length: ", 0) != 0 || end == std::string::npos)
    return false;
  const std::string_view digits = AData.substr(33, end - 33);
  if (digits.empty() || digits.size() > 4 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  const size_t length = std::stoul(std::string(digits));
  if (AData.size() - end - 4 < length) return false;
  ABody.assign(AData.substr(end + 4, length));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize > 100000) return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) abort();
  const int bufferSize = 262144;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  if (ASize && ::write(fds[0], AData, ASize) != ssize_t(ASize)) abort();
  ::close(fds[0]);

  const std::string_view data(reinterpret_cast<const char*>(AData), ASize);
  TKVXHttpConnection connection(nullptr);
  connection.AttachSocket(fds[1]);
  TKVXHttpResponse response;
  constexpr uint64_t KBound = 65536;
  std::string content;
  try {
    do {
      if (!connection.ReadHead(response, 2000)) abort();  // the peer closed: never a time-out
    } while (response.ResponseCode == 100);
    TKVXHttpBodySink sink(content, KBound);
    connection.ReadBody(response, sink, 2000);
    std::string expected;
    if (SimpleLengthAnswer(data, expected) && content != expected) abort();
  } catch (const EIdException&) {
  }
  if (content.size() > KBound) abort();
  return 0;
}
