"""Shared pieces of the HTTP test peers: line output to the test, and buffered reads of one
connection (lines, exact counts, a request or response head) as RFC 9112 frames them."""
import socket
import sys
import threading

out_lock = threading.Lock()
MAX_HEAD = 65536


def emit(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Conn:
    """Buffered reads of one connection; EOFError when the peer closed."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.buf += data

    def read_line(self):
        while b"\r\n" not in self.buf:
            if len(self.buf) > MAX_HEAD:
                raise ValueError("line too long")
            self.fill()
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line

    def read_exact(self, n):
        while len(self.buf) < n:
            self.fill()
        data, self.buf = self.buf[:n], self.buf[n:]
        return data

    def read_head(self):
        """The start line and the fields as [name, value] pairs."""
        line = self.read_line()
        while line == b"":  # empty lines before a message are allowed
            line = self.read_line()
        headers = []
        while True:
            h = self.read_line()
            if h == b"":
                break
            name, _, value = h.decode("latin-1").partition(":")
            headers.append([name.strip(), value.strip()])
        return line.decode("latin-1"), headers


def field(headers, name):
    for k, v in headers:
        if k.lower() == name.lower():
            return v
    return None


def serve(handler):
    """Listens on 127.0.0.1, a port of its own; each connection runs handler(sock, number) on a
    thread of its own, numbered from 1 across every listener of the process. Returns the port."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(64)

    def accept_loop():
        while True:
            sock, _ = server.accept()
            with out_lock:
                _counter[0] += 1
                number = _counter[0]
            threading.Thread(target=handler, args=(sock, number), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    return server.getsockname()[1]


_counter = [0]
