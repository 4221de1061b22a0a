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
  /redirect?to=P    302 (or "code") to P with a 64-byte body
  /continue         "100 Continue" first, then 200 "after continue"
  /status?code=C    status C with a short body
  /echo             200 with the request body
  /protected        200 "inside" for Basic credentials web:webpass, else 401 (realm "web")
  /loop             302 to itself
  /bighead          200 with a 70000-byte header field
  /truncated        announces 100 bytes, sends 10 and closes
  /lie?n=N          announces N bytes (any size), sends 10 and then nothing until the client
                    closes
  /bomb?n=M         a gzip body of about M KiB that inflates to M MiB of zeros
  /silent           reads the request and never answers
  /stream           200 head with Content-Length 0 and "welcome" in the same write, then
                    echoes bytes: after a head the connection is a byte stream
  /ping.html        200 with the welcome page of a point of presence (text/html); while its
                    listener is held the answer waits for the release
Commands on standard input, one a line: "hold NAME" and "release NAME" (a listener's name),
each acknowledged with 'DONE {"command": ..., "listener": NAME}'. Runs until its standard input
closes.
"""
import argparse
import base64
import gzip
import json
import ssl
import struct
import sys
import threading
import zlib
from urllib.parse import parse_qs, urlsplit

from http_wire import Conn, emit, serve


def pattern(n):
    return (bytes(range(251)) * (n // 251 + 1))[:n]


_bombs = {}


def bomb(mib):
    """A gzip member of M MiB of zeros in about M KiB: one fully flushed deflate segment of a
    MiB of zeros, repeated, then the final block and the trailer."""
    if mib not in _bombs:
        zeros = bytes(1 << 20)
        z = zlib.compressobj(9, zlib.DEFLATED, -15)
        segment = z.compress(zeros) + z.flush(zlib.Z_FULL_FLUSH)
        crc = 0
        for _ in range(mib):
            crc = zlib.crc32(zeros, crc)
        _bombs[mib] = (b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff" + segment * mib + b"\x03\x00" +
                       struct.pack("<II", crc, (mib << 20) & 0xFFFFFFFF))
    return _bombs[mib]


def read_request(conn):
    line, headers = conn.read_head()
    method, target, version = line.split(" ", 2)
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
    out = []
    for i in range(0, len(body), size):
        part = body[i:i + size]
        out.append(b"%x;ext=1\r\n" % len(part) + part + b"\r\n")
    return b"".join(out) + b"0\r\nX-Trailer: t\r\n\r\n"


COMPRESSED = b"compressed hello " * 100
WELCOME_PAGE = (b'<!DOCTYPE html><HTML><HEAD><TITLE></TITLE><link rel="icon" href="data:,">'
                b'</HEAD><BODY>Welcome</BODY></HTML>')

_gates = {}
_gates_lock = threading.Lock()


def gate(name):
    """The event a listener's pings wait for; set unless the listener is held."""
    with _gates_lock:
        if name not in _gates:
            _gates[name] = threading.Event()
            _gates[name].set()
        return _gates[name]


def serve_connection(name, sock, number):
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
                code = int(query.get("code", "302"))
                out = response(code, "Found" if code == 302 else "Moved", b"R" * 64,
                               conn_header + [("Location", query.get("to", "/hello"))])
            elif path == "/bighead":
                out = response(200, "OK", b"x", conn_header + [("X-Big", "b" * 70000)])
            elif path == "/protected":
                expected = "Basic " + base64.b64encode(b"web:webpass").decode()
                if lower.get("authorization") == expected:
                    out = response(200, "OK", b"inside", conn_header)
                else:
                    out = response(401, "Unauthorized", b"who are you",
                                   conn_header + [("WWW-Authenticate", 'Basic realm="web"')])
            elif path == "/loop":
                out = response(302, "Found", b"", conn_header + [("Location", "/loop")])
            elif path == "/truncated":
                sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
                return
            elif path == "/lie":
                sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n0123456789" % n)
                while True:
                    conn.fill()
            elif path == "/bomb":
                out = response(200, "OK", bomb(n), conn_header + [("Content-Encoding", "gzip")])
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
            elif path == "/ping.html":
                gate(name).wait()
                out = response(200, "OK", WELCOME_PAGE,
                               conn_header + [("Content-Type", "text/html")])
            elif path == "/stream":
                sock.sendall(response(200, "OK", b"", [("Connection", "keep-alive")]) +
                             b"welcome")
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


def listen(spec):
    parts = spec.split(":")
    name, kind = parts[0], parts[1]
    context = None
    if kind in ("tls", "tls12"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(parts[2], parts[3])
        if kind == "tls12":
            context.maximum_version = ssl.TLSVersion.TLSv1_2

    def handle(sock, number):
        if context is not None:
            try:
                sock.settimeout(10)
                sock = context.wrap_socket(sock, server_side=True)
                sock.settimeout(None)
            except (ssl.SSLError, OSError):
                emit("HANDSHAKE-FAILED " + name)
                sock.close()
                return
        serve_connection(name, sock, number)

    emit("PORT %s %d" % (name, serve(handle)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", action="append", required=True)
    args = parser.parse_args()
    for spec in args.listen:
        listen(spec)
    emit("READY")
    for line in sys.stdin:
        words = line.split()
        if len(words) == 2 and words[0] in ("hold", "release"):
            if words[0] == "hold":
                gate(words[1]).clear()
            else:
                gate(words[1]).set()
            emit("DONE " + json.dumps({"command": words[0], "listener": words[1]}))


if __name__ == "__main__":
    main()
