#!/usr/bin/python3
"""The server's side of the HTTP/1.x tunnel on 127.0.0.1, written from its wire format.

Every request targets /KVX_http_tunneled_connection/index.html with a query naming the user
(nickname and suffix). A GET is answered 200 with a body that never ends: the messages for that
user, each cut into chunks (2-byte big-endian header, bit 15 "more", 15-bit length, payload of
at most 32767 bytes). When the next chunk and an end marker would pass the GET's
"contentlength", a header of 0 ends the body and the connection; the client opens a new GET and
the message goes on there. A POST with Content-Length 0 is answered 200; the next POST of the
user is the stream: its body is read as chunks, without any answer, up to its end marker.
Connections are kept as HTTP says (RFC 9112 9.3): a request with "Connection: close", or an
HTTP/1.0 one without "keep-alive", gets "Connection: close" and the connection is closed after
the answer, so the client's next request must come on a new one (--linger-ms N keeps such a
connection open N ms after its answer, as a close still on its way).

The core behind the tunnel is pluggable (serve_tunnel(conn, make_core), the adapter of the fake
meeting server); run alone, the core echoes each message back to its sender.

Prints "PORT tunnel <n>" and "READY", then "REQ {json}" per request (method, path, query fields
in order, Content-Length, the connection's number), "MSG {json}" per message received (user, length, first 16 bytes in
hex) and "END {json}" per end marker read. Commands on standard input:
  drop           close every connection of every user (a lost tunnel)
  push <hex>     send a message to every user
  refuse         answer every later request 503 and close (prints "REFUSE {}" once set)
Options: --cert/--key (TLS), --answer-stream (answer the streaming POST at once with 200),
--ntlm-post (an empty POST is challenged with 401 "NTLM" until it carries a NEGOTIATE, which
gets the CHALLENGE; the AUTHENTICATE is not checked), --get-silences K (the first GET is
redirected to itself, the next K get no answer at all).
Runs until its standard input closes.
"""
import argparse
import base64
import json
import queue
import socket
import ssl
import sys
import threading
import time
import urllib.parse

from http_proxy import challenge_message

TUNNEL_PATH = "/KVX_http_tunneled_connection/index.html"
MAX_CHUNK = 32767

_out_lock = threading.Lock()


def emit(kind, record):
    with _out_lock:
        sys.stdout.write(kind + " " + json.dumps(record) + "\n")
        sys.stdout.flush()


class EchoCore:
    def open(self):
        return []

    def receive(self, packet):
        return [packet]


class Session:
    """One user's tunnel: its core, the messages waiting for the GET side and the message cut
    off by the last GET connection's end."""

    def __init__(self, core):
        self.core = core
        self.out = queue.Queue()
        self.pending = None  # (message, offset) of a message cut by an end marker
        self.incoming = b""  # the start of a message whose POST ended inside it
        self.lock = threading.Lock()


_sessions = {}
_sessions_lock = threading.Lock()
_connections = set()
_options = argparse.Namespace(answer_stream=False, ntlm_post=False, get_silences=-1, linger_ms=0,
                              refuse=False)
_gets_seen = [0]
_connection_count = [0]


def session_of(user, make_core):
    with _sessions_lock:
        s = _sessions.get(user)
        if s is None:
            s = _sessions[user] = Session(make_core())
            for p in s.core.open():
                s.out.put(p)
        return s


def read_exact(rf, n):
    data = rf.read(n)
    if data is None or len(data) < n:
        return None
    return data


def read_head(rf):
    line = rf.readline(65536)
    if not line:
        return None
    request = line.decode("latin-1").rstrip("\r\n")
    headers = {}
    while True:
        line = rf.readline(65536)
        if not line:
            return None
        text = line.decode("latin-1").rstrip("\r\n")
        if not text:
            break
        name, _, value = text.partition(":")
        headers[name.strip().lower()] = value.strip()
    return request, headers


def serve_get(conn, session, limit):
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                 b"Cache-Control: no-cache\r\n\r\n")
    sent = 0
    while True:
        with session.lock:
            current = session.pending
            session.pending = None
        if current is None:
            msg = session.out.get()
            if msg is None:
                return
            current = (msg, 0)
        msg, offset = current
        while offset < len(msg):
            left = len(msg) - offset
            n = min(left, MAX_CHUNK)
            if limit > 0 and sent + n + 4 > limit:
                with session.lock:
                    session.pending = (msg, offset)
                conn.sendall(b"\x00\x00")
                return
            header = n | (0x8000 if left > MAX_CHUNK else 0)
            conn.sendall(header.to_bytes(2, "big") + msg[offset:offset + n])
            sent += n + 2
            offset += n


def serve_post_stream(rf, user, session, length):
    got = 0
    while True:
        head = read_exact(rf, 2)
        if head is None:
            return False
        header = int.from_bytes(head, "big")
        n = header & 0x7FFF
        got += 2
        if n == 0:
            emit("END", {"user": user, "bytes": got})
            return True
        payload = read_exact(rf, n)
        if payload is None:
            emit("error", {"reason": "connection ended inside a chunk"})
            return False
        got += n
        if length >= 0 and got > length:
            emit("error", {"reason": "POST body past its Content-Length %d" % length})
            return False
        session.incoming += payload
        if not header & 0x8000:
            msg, session.incoming = session.incoming, b""
            emit("MSG", {"user": user, "len": len(msg), "head": msg[:16].hex()})
            for p in session.core.receive(msg):
                session.out.put(p)


def keeps_alive(version, headers):
    connection = headers.get("connection", "").lower()
    if "close" in connection:
        return False
    return version == "HTTP/1.1" or "keep-alive" in connection


def answer(conn, head, keep):
    """Sends a bodiless answer (status line and fields, CR LF each); False when it closed."""
    if not keep:
        head += "Connection: close\r\n"
    conn.sendall((head + "Content-Length: 0\r\n\r\n").encode("latin-1"))
    if not keep and _options.linger_ms > 0:
        time.sleep(_options.linger_ms / 1000)
    return keep


def ntlm_challenged(conn, headers, keep):
    """Answers 401 unless the request carries the exchange's last message."""
    scheme, _, token = headers.get("authorization", "").partition(" ")
    kind = 0
    if scheme.upper() == "NTLM" and token:
        message = base64.b64decode(token)
        kind = int.from_bytes(message[8:12], "little") if message[:8] == b"NTLMSSP\0" else 0
    if kind == 3:
        return False
    value = "NTLM"
    if kind == 1:
        value += " " + base64.b64encode(challenge_message()).decode("ascii")
    answer(conn, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: %s\r\n" % value, keep)
    return True


def serve_tunnel(conn, make_core):
    with _sessions_lock:
        _connections.add(conn)
        _connection_count[0] += 1
        number = _connection_count[0]
    try:
        rf = conn.makefile("rb")
        while True:
            head = read_head(rf)
            if head is None:
                return
            request, headers = head
            method, target, version = (request.split(" ") + ["", ""])[:3]
            keep = keeps_alive(version, headers)
            url = urllib.parse.urlsplit(target)
            fields = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
            length = int(headers["content-length"]) if "content-length" in headers else -1
            emit("REQ", {"method": method, "path": url.path, "query": fields,
                         "contentlength": length, "conn": number})
            if _options.refuse:
                answer(conn, "HTTP/1.1 503 Service Unavailable\r\n", False)
                return
            if url.path != TUNNEL_PATH:
                if not answer(conn, "HTTP/1.1 404 Not Found\r\n", keep):
                    return
                continue
            user = dict(fields).get("username", "")
            session = session_of(user, make_core)
            if method == "GET" and _options.get_silences >= 0:
                with _sessions_lock:
                    turn = _gets_seen[0]
                    _gets_seen[0] += 1
                if turn == 0:
                    if not answer(conn, "HTTP/1.1 302 Found\r\nLocation: %s\r\n" % target, keep):
                        return
                    continue
                if turn <= _options.get_silences:
                    rf.read()  # silent until the client gives up
                    return
            if method == "GET":
                limit = int(dict(fields).get("contentlength", "0") or 0)
                serve_get(conn, session, limit)
                return
            if method != "POST":
                if not answer(conn, "HTTP/1.1 405 Method Not Allowed\r\n", keep):
                    return
                continue
            if length == 0 and _options.ntlm_post and ntlm_challenged(conn, headers, keep):
                if not keep:
                    return
                continue
            if length == 0:
                if not answer(conn, "HTTP/1.1 200 OK\r\n", keep):
                    return
                continue
            if _options.answer_stream:
                if not answer(conn, "HTTP/1.1 200 OK\r\n", keep):
                    return
                continue
            serve_post_stream(rf, user, session, length)
            return
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        with _sessions_lock:
            _connections.discard(conn)
        try:
            conn.close()
        except OSError:
            pass


def drop_all():
    with _sessions_lock:
        conns = list(_connections)
        sessions = list(_sessions.values())
    for c in conns:
        try:
            c.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
    for s in sessions:
        s.out.put(None)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--answer-stream", action="store_true")
    ap.add_argument("--ntlm-post", action="store_true")
    ap.add_argument("--get-silences", type=int, default=-1)
    ap.add_argument("--linger-ms", type=int, default=0)
    args = ap.parse_args()
    _options.linger_ms = args.linger_ms
    _options.answer_stream = args.answer_stream
    _options.ntlm_post = args.ntlm_post
    _options.get_silences = args.get_silences
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print("PORT tunnel %d" % server.getsockname()[1], flush=True)
    print("READY", flush=True)

    def handshake_and_serve(conn):
        if context is not None:
            try:
                conn.settimeout(10)
                conn = context.wrap_socket(conn, server_side=True)
                conn.settimeout(None)
            except (ssl.SSLError, OSError):
                conn.close()
                return
        serve_tunnel(conn, EchoCore)

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=handshake_and_serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "drop":
            drop_all()
        elif words[0] == "refuse":
            _options.refuse = True
            emit("REFUSE", {})
        elif words[0] == "push" and len(words) == 2:
            with _sessions_lock:
                sessions = list(_sessions.values())
            for s in sessions:
                s.out.put(bytes.fromhex(words[1]))
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
