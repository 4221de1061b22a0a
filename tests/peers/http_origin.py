#!/usr/bin/python3
"""An HTTP/1.x origin server on 127.0.0.1 for tests, plain or TLS, written from RFC 9112.

Listeners: --listen NAME:plain, NAME:tls:CHAIN:KEY (TLS 1.2 and 1.3) or NAME:tls12:CHAIN:KEY
(TLS 1.2 only). Prints "PORT NAME <n>" per listener, then "READY". Every request is printed as
"REQ {json}" (listener, connection number, method, target, version, headers, body length).
A TLS client that gives up prints "HANDSHAKE-FAILED NAME".

Paths (query "n", "code", "to"):
  /hello            200 "hello" with Content-Length
  /big?n=N          N bytes of the pattern i % 251, with Content-Length
  /chunked?n=N      the same pattern in chunks of 1000 bytes, with a chunk extension
  /gzip, /deflate   "compressed hello " * 100 encoded (Content-Encoding gzip / deflate)
  /close?n=N        the pattern without length; the connection closes after it
  /redirect?to=P    302 to P with a 64-byte body
  /continue         "100 Continue" first, then 200 "after continue"
  /status?code=C    status C with a short body
  /echo             200 with the request body
  /silent           reads the request and never answers
  /stream           200 head with Content-Length 0 and "Connection: keep-alive", then echoes
                    bytes: after a head the connection is a byte stream
Runs until its standard input closes.
"""
import argparse
import gzip
import json
import socket
import ssl
import sys
import threading
import zlib
from urllib.parse import parse_qs, urlsplit

out_lock = threading.Lock()
MAX_HEAD = 65536


def emit(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def pattern(n):
    return bytes(i % 251 for i in range(n))


class Conn:
    """Buffered reads of one connection."""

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


def read_request(conn):
    line = conn.read_line()
    while line == b"":  # stray empty lines before a request are allowed
        line = conn.read_line()
    method, target, version = line.decode("latin-1").split(" ", 2)
    headers = []
    while True:
        h = conn.read_line()
        if h == b"":
            break
        name, _, value = h.decode("latin-1").partition(":")
        headers.append([name.strip(), value.strip()])
    lower = {k.lower(): v for k, v in headers}
    body = b""
    if "chunked" in lower.get("transfer-encoding", "").lower():
        while True:
            size = int(conn.read_line().split(b";")[0], 16)
            if size == 0:
                while conn.read_line() != b"":
                    pass
                break
            body += conn.read_exact(size)
            conn.read_line()
    elif "content-length" in lower:
        body = conn.read_exact(int(lower["content-length"]))
    return method, target, version, headers, lower, body


def response(code, reason, body=b"", headers=(), length=True):
    head = "HTTP/1.1 %d %s\r\n" % (code, reason)
    for k, v in headers:
        head += "%s: %s\r\n" % (k, v)
    if length:
        head += "Content-Length: %d\r\n" % len(body)
    return head.encode("latin-1") + b"\r\n" + body


def chunked(body, size=1000):
    out = b""
    for i in range(0, len(body), size):
        part = body[i:i + size]
        out += b"%x;ext=1\r\n" % len(part) + part + b"\r\n"
    return out + b"0\r\nX-Trailer: t\r\n\r\n"


COMPRESSED = b"compressed hello " * 100


def serve(name, sock, number):
    conn = Conn(sock)
    try:
        while True:
            method, target, version, headers, lower, body = read_request(conn)
            emit("REQ " + json.dumps({"listener": name, "conn": number, "method": method,
                                      "target": target, "version": version,
                                      "headers": headers, "body_len": len(body)}))
            url = urlsplit(target)
            query = {k: v[0] for k, v in parse_qs(url.query).items()}
            n = int(query.get("n", "0"))
            keep = (version == "HTTP/1.1" and lower.get("connection", "").lower() != "close") or \
                lower.get("connection", "").lower() == "keep-alive"
            conn_header = [("Connection", "keep-alive" if keep else "close")]
            path = url.path
            if path == "/hello":
                out = response(200, "OK", b"hello", conn_header)
            elif path == "/big":
                out = response(200, "OK", pattern(n), conn_header)
            elif path == "/chunked":
                out = response(200, "OK", chunked(pattern(n)),
                               conn_header + [("Transfer-Encoding", "chunked")], length=False)
            elif path == "/gzip":
                out = response(200, "OK", gzip.compress(COMPRESSED),
                               conn_header + [("Content-Encoding", "gzip")])
            elif path == "/deflate":
                out = response(200, "OK", zlib.compress(COMPRESSED),
                               conn_header + [("Content-Encoding", "deflate")])
            elif path == "/close":
                sock.sendall(response(200, "OK", pattern(n), [("Connection", "close")],
                                      length=False))
                return
            elif path == "/redirect":
                out = response(302, "Found", b"R" * 64,
                               conn_header + [("Location", query.get("to", "/hello"))])
            elif path == "/continue":
                out = b"HTTP/1.1 100 Continue\r\n\r\n" + response(200, "OK", b"after continue",
                                                                   conn_header)
            elif path == "/status":
                code = int(query.get("code", "500"))
                out = response(code, "Status", b"status body", conn_header)
            elif path == "/echo":
                out = response(200, "OK", body, conn_header)
            elif path == "/silent":
                while True:
                    conn.fill()
            elif path == "/stream":
                sock.sendall(response(200, "OK", b"", [("Connection", "keep-alive")]))
                while True:
                    if conn.buf:
                        sock.sendall(conn.buf)
                        conn.buf = b""
                    conn.fill()
            else:
                out = response(404, "Not Found", b"no such path", conn_header)
            sock.sendall(out)
            if not keep:
                return
    except (EOFError, ConnectionError, ValueError, OSError, ssl.SSLError):
        pass
    finally:
        try:
            sock.close()
        except OSError:
            pass


def listen(spec, counter):
    parts = spec.split(":")
    name, kind = parts[0], parts[1]
    context = None
    if kind in ("tls", "tls12"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(parts[2], parts[3])
        if kind == "tls12":
            context.maximum_version = ssl.TLSVersion.TLSv1_2
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(64)

    def accept_loop():
        while True:
            sock, _ = server.accept()
            with out_lock:
                counter[0] += 1
                number = counter[0]

            def handle(sock=sock, number=number):
                if context is not None:
                    try:
                        sock.settimeout(10)
                        sock = context.wrap_socket(sock, server_side=True)
                        sock.settimeout(None)
                    except (ssl.SSLError, OSError):
                        emit("HANDSHAKE-FAILED " + name)
                        sock.close()
                        return
                serve(name, sock, number)
            threading.Thread(target=handle, daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    emit("PORT %s %d" % (name, server.getsockname()[1]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", action="append", required=True)
    args = parser.parse_args()
    counter = [0]
    for spec in args.listen:
        listen(spec, counter)
    emit("READY")
    sys.stdin.read()


if __name__ == "__main__":
    main()
